// Writes a picture of the pill in each state, in both materials and the three themes, to the build
// folder, so that a person can look at what the user sees. The test checks only that every picture was
// written; the pictures are for eyes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QPainter>
#include <QWidget>

#include "OffscreenApp.h"
#include "dictation/hud/HUD.h"
#include "foundations/Prefs.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path folder = ORVANE_HUD_SCREENSHOTS;

struct Shot {
    const char* name;
    const char* state;
    const char* question;
};

const Shot shots[] = {
    {"listening", "Listening", nullptr},
    {"transcribing", "Transcribing", nullptr},
    {"discard", "Discard?", "Esc again to discard · any key to keep"},
    {"failed", "Dictation failed — the local server did not answer", nullptr},
    {"grant", "Grant Microphone to Orvane", nullptr},
    {"starting", "Starting the local server…", nullptr},
    {"discarded", "Discarded", nullptr},
};

// The pill's window as it stands on a mid-grey desktop, at pixel ratio 2.
QImage picture(HUD& hud)
{
    QWidget& window = hud.window();
    QImage pill(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    pill.setDevicePixelRatio(2);
    pill.fill(Qt::transparent);
    window.render(&pill, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage desktop((window.size() + QSize(40, 40)) * 2, QImage::Format_ARGB32_Premultiplied);
    desktop.setDevicePixelRatio(2);
    desktop.fill(QColor(0x6b, 0x72, 0x80));
    QPainter painter(&desktop);
    painter.drawImage(QPointF(20, 20), pill);
    return desktop;
}

void speak(test::TestPlatform& platform, HUD& hud)
{
    for (int i = 0; i < 30; ++i) {
        std::vector<float> bands(28);
        for (std::size_t b = 0; b < bands.size(); ++b)
            bands[b] = static_cast<float>(0.35 + 0.5 * std::sin(0.4 * b + 0.3 * i) * std::sin(0.4 * b + 0.3 * i));
        platform.clock().advance(0.035);
        hud.updateSpectrum(bands);
    }
}

class HUDScreenshots : public test::ViewTest {};

TEST_F(HUDScreenshots, EveryStateInBothMaterialsAndAllThemes)
{
    fs::create_directories(folder);
    int written = 0;
    for (Palette palette : allCases<Palette>()) {
        Prefs::setTheme(palette);
        for (HUDMaterial material : allCases<HUDMaterial>()) {
            Prefs::setHudMaterial(material);
            for (HUDPreference style : allCases<HUDPreference>()) {
                Prefs::setHudStyle(style);
                // The mini style only in the first theme: it differs by size, not by colour.
                if (style == HUDPreference::mini && palette != Palette::cyberpunk)
                    continue;
                for (const Shot& shot : shots) {
                    HUD hud;
                    hud.show(shot.state, shot.question ? std::optional<std::string>(shot.question) : std::nullopt);
                    if (std::string(shot.name) == "listening")
                        speak(platform, hud);
                    const fs::path file =
                        folder / (std::string(caseName(palette)) + "-" + std::string(caseName(material)) + "-" +
                                  std::string(caseName(style)) + "-" + shot.name + ".png");
                    ASSERT_TRUE(picture(hud).save(QString::fromStdString(file.string()))) << file;
                    hud.hide();
                    ++written;
                }
            }
        }
    }
    EXPECT_EQ(written, 3 * 2 * 7 + 2 * 7);
}

} // namespace
