#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <QPainter>

#include "OffscreenApp.h"
#include "foundations/Prefs.h"
#include "foundations/kit/BrandGlyph.h"
#include "foundations/kit/BrandMark.h"
#include "foundations/kit/CyberBackground.h"
#include "foundations/kit/GlassBackdrop.h"
#include "foundations/kit/WindowPlacement.h"
#include "platform/Paths.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class KitTest : public test::ViewTest {
protected:
    static QImage background(int width, int height)
    {
        QImage image = canvas(width, height);
        QPainter painter(&image);
        CyberBackground::paint(painter, QRectF(0, 0, width, height));
        return image;
    }

    static void expectPixel(QRgb pixel, const Color& color, const char* what)
    {
        EXPECT_NEAR(qRed(pixel), color.red * 255, 1.5) << what;
        EXPECT_NEAR(qGreen(pixel), color.green * 255, 1.5) << what;
        EXPECT_NEAR(qBlue(pixel), color.blue * 255, 1.5) << what;
        EXPECT_EQ(qAlpha(pixel), 255) << what;
    }
};

TEST_F(KitTest, GridHasALineEvery28PointsStrictlyInsideTheLength)
{
    EXPECT_EQ(CyberBackground::gridLines(56), (std::vector<double>{0, 28}));
    EXPECT_EQ(CyberBackground::gridLines(57), (std::vector<double>{0, 28, 56}));
    EXPECT_TRUE(CyberBackground::gridLines(0).empty());
    EXPECT_TRUE(CyberBackground::gridLines(-5).empty());
}

TEST_F(KitTest, NeonBackgroundMiddleFollowsTheThemeAndCornersGlow)
{
    // Far from both corner glows and off the grid, the centre shows the gradient's middle stop alone.
    QImage image = background(1200, 1200);
    expectPixel(image.pixel(600, 600), {0.03, 0.04, 0.07}, "cyberpunk middle");
    // The top-left glow is the theme's second colour (purple): more blue than green there.
    const QRgb corner = image.pixel(5, 5);
    EXPECT_GT(qBlue(corner), qBlue(image.pixel(600, 600)) + 20);
    EXPECT_GT(qRed(corner), qGreen(corner));

    Neon::setPalette(Palette::midnight);
    image = background(1200, 1200);
    expectPixel(image.pixel(600, 600), {0.04, 0.05, 0.11}, "midnight middle");
}

TEST_F(KitTest, GlassStyleShowsTheDarkSurfaceAndAnyOtherValueTheNeonLook)
{
    const struct {
        const char* stored;
        bool glass;
    } cases[] = {{"glass", true}, {"neon", false}, {"Glass", false}, {nullptr, false}};
    for (const auto& c : cases) {
        if (c.stored)
            platform.services().defaults->setString("windowStyle", c.stored);
        else
            platform.services().defaults->remove("windowStyle");
        const QImage image = background(600, 600);
        // Offscreen there is no compositing manager: the glass surface is opaque.
        if (c.glass) {
            expectPixel(image.pixel(3, 3), Neon::mid(), "glass corner");
            expectPixel(image.pixel(300, 300), Neon::mid(), "glass centre");
        } else {
            EXPECT_NE(image.pixel(3, 3), image.pixel(300, 300)) << (c.stored ? c.stored : "missing");
        }
    }
    EXPECT_FALSE(compositingManagerRuns());
    EXPECT_EQ(GlassBackdrop::surfaceColor().alphaF(), 1.0f);
}

TEST_F(KitTest, MenuBarImageHasThreeStrandsOf61PointsAcrossWidthOnePointNineHeights)
{
    const auto strands = BrandMark::menuBarStrands(16);
    for (const QPainterPath& strand : strands) {
        ASSERT_EQ(strand.elementCount(), 61);
        EXPECT_DOUBLE_EQ(strand.elementAt(0).x, 0);
        EXPECT_NEAR(strand.elementAt(60).x, 30.4, 1e-9);
        // The envelope is zero at both ends: each strand starts and ends on its centre line.
        EXPECT_NEAR(strand.elementAt(0).y, strand.elementAt(60).y, 1e-9);
    }
    EXPECT_NEAR(strands[0].elementAt(0).y, 16 - 0.33 * 16, 1e-9); // the lowest strand, in y-down pixels
    EXPECT_NEAR(BrandMark::menuBarLineWidth(16), 0.928, 1e-12);
    EXPECT_DOUBLE_EQ(BrandMark::menuBarLineWidth(10), 0.9);

    const QImage image = BrandMark::menuBarImage(16, 2);
    EXPECT_EQ(image.size(), QSize(61, 32));
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                ++inked;
                EXPECT_EQ(qRed(image.pixel(x, y)), 0);
            }
    EXPECT_GT(inked, 100);
}

TEST_F(KitTest, AppIconIsADarkRoundedSquareWithGlowingStrands)
{
    const QImage icon = BrandMark::appIcon(256);
    ASSERT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(icon.pixel(2, 2)), 0);      // outside the rounded square
    EXPECT_EQ(qAlpha(icon.pixel(128, 40)), 255); // the square, above the strands
    EXPECT_LT(qBlue(icon.pixel(128, 40)), 60);
    // The strands cross the middle; one of them is bright there, and their glow spreads beside them.
    int bright = 0;
    for (int y = 90; y < 166; ++y)
        bright += qRed(icon.pixel(128, y)) > 180 || qBlue(icon.pixel(128, y)) > 200;
    EXPECT_GT(bright, 3);
}

TEST_F(KitTest, IconSetWritesTenFilesOfTheirSizesAndReplacesThem)
{
    const fs::path folder = platform.root() / "a" / "b" / "icons";
    for (int round = 0; round < 2; ++round) {
        auto written = BrandMark::writeIconSet(folder);
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(written.value(), 10u);
    }
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 10u);
    for (const auto& row : BrandMark::iconFiles) {
        const QImage image(QString::fromStdString((folder / (std::string(row.name) + ".png")).string()));
        EXPECT_EQ(image.size(), QSize(row.side, row.side)) << row.name;
    }
}

TEST_F(KitTest, IconSetReportsAFolderOrFileItCannotWrite)
{
    const fs::path blocker = platform.root() / "blocker";
    std::ofstream(blocker) << "a file";
    auto noFolder = BrandMark::writeIconSet(blocker / "icons");
    ASSERT_FALSE(noFolder.ok());
    EXPECT_NE(noFolder.error().find("cannot create"), std::string::npos);

    // A folder in the place of the third file stops the writer there: later files are not written.
    const fs::path folder = platform.root() / "icons";
    fs::create_directories(folder / "icon_32x32.png");
    auto failed = BrandMark::writeIconSet(folder);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("icon_32x32.png"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(folder / "icon_16x16.png"));
    EXPECT_TRUE(fs::is_regular_file(folder / "icon_16x16@2x.png"));
    EXPECT_FALSE(fs::exists(folder / "icon_32x32@2x.png"));
    EXPECT_NE(Log::tail(10000).find("icon set: cannot write"), std::string::npos);
}

// A disk that fills up half-way through the set (here: a limit on the size of a file this process writes)
// leaves every file whole: the earlier content, or the new picture.
TEST_F(KitTest, IconSetThatRunsOutOfSpaceLeavesTheEarlierFilesAsTheyWere)
{
    const fs::path folder = platform.root() / "icons";
    fs::create_directories(folder);
    const std::string earlier = "the earlier file";
    for (const auto& row : BrandMark::iconFiles)
        std::ofstream(folder / (std::string(row.name) + ".png")) << earlier;

    // Large enough for the small icons, too small for the largest; a write past it fails with EFBIG.
    constexpr rlim_t kLimit = 4096;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto written = BrandMark::writeIconSet(folder);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("cannot write "), std::string::npos) << written.error();
    std::size_t kept = 0, replaced = 0;
    for (const auto& row : BrandMark::iconFiles) {
        const fs::path file = folder / (std::string(row.name) + ".png");
        const auto bytes = platform::readRegularFile(file, 1 << 24);
        ASSERT_TRUE(bytes) << row.name;
        if (bytes.value() == earlier) {
            ++kept;
            continue;
        }
        ++replaced;
        const auto png = BrandMark::pngData(BrandMark::appIcon(row.side));
        ASSERT_TRUE(png);
        EXPECT_EQ(bytes.value(), std::string(png->constData(), static_cast<std::size_t>(png->size()))) << row.name;
    }
    EXPECT_GT(kept, 0u);
    EXPECT_GT(replaced, 0u);
    // No temporary file is left beside them.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, std::size(BrandMark::iconFiles));
}

TEST_F(KitTest, BrandGlyphBarsKeepTheirMinimumSizes)
{
    const BrandGlyph small{{1, 1, 1}, 10};
    EXPECT_DOUBLE_EQ(small.barWidth(), 1.6);
    EXPECT_DOUBLE_EQ(small.barHeight(4), 3.4);
    EXPECT_DOUBLE_EQ(small.spacing(), 0.9);
    EXPECT_NEAR(small.size().width(), 5 * 1.6 + 4 * 0.9, 1e-12);
    const BrandGlyph tiny{{1, 1, 1}, 4};
    for (std::size_t i = 0; i < BrandGlyph::bars.size(); ++i)
        EXPECT_GE(tiny.barHeight(i), 1.6);
    EXPECT_DOUBLE_EQ(BrandGlyph({{1, 1, 1}, 20}).barWidth(), 2.6);
}

TEST_F(KitTest, BrandGlyphPaintsItsBarsWithAGlowBesideThem)
{
    QImage image = canvas(40, 30, 2);
    {
        QPainter painter(&image);
        BrandGlyph{{1.0, 0.0, 0.0}, 15}.paint(painter, QPointF(10, 7.5));
    }
    const BrandGlyph glyph{{1.0, 0.0, 0.0}, 15};
    // The middle (tallest) bar's centre is solid red; between the bars the glow shows faintly.
    const double middle = 10 + 2 * (glyph.barWidth() + glyph.spacing()) + glyph.barWidth() / 2;
    const QRgb bar = image.pixel(static_cast<int>(middle * 2), 30);
    EXPECT_GT(qRed(bar), 240);
    EXPECT_EQ(qGreen(bar), 0);
    EXPECT_GT(qAlpha(image.pixel(static_cast<int>(middle * 2), 2 * 7)), 0); // glow above the 15-point bar
    EXPECT_EQ(qAlpha(image.pixel(79, 2)), 0);                               // far corner: nothing
}

} // namespace

TEST_F(KitTest, AWindowIsPlacedInsideTheWorkAreaTitleBarFirst)
{
    const QMargins frame(2, 30, 2, 2);
    const struct {
        const char* name;
        QRect area;
        QSize wanted, minimum;
        QRect inner; // the window's own rectangle, frame excluded
    } cases[] = {
        {"fits: wanted size, frame centred", {0, 0, 1920, 1170}, {840, 820}, {800, 520}, {540, 189, 840, 820}},
        {"a laptop panel below: height bounded", {0, 0, 1366, 728}, {840, 820}, {800, 520}, {263, 30, 840, 696}},
        {"a panel above: the title bar below it", {0, 40, 1280, 760}, {840, 820}, {800, 520}, {220, 70, 840, 728}},
        {"a screen smaller than the minimum", {0, 0, 640, 480}, {840, 820}, {800, 520}, {2, 30, 636, 448}},
        {"a second screen to the right", {1920, 0, 1280, 800}, {560, 640}, {560, 520}, {2280, 94, 560, 640}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect inner = WindowPlacement::placed(c.area, frame, c.wanted, c.minimum);
        EXPECT_EQ(inner, c.inner);
        EXPECT_TRUE(c.area.contains(inner.marginsAdded(frame)));
    }
}
