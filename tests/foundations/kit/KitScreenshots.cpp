// Writes pictures of cards with chips, rows, notes and buttons in each theme and window style to the
// build folder, so that a person can look at what the user sees. The test checks only that every
// picture was written; the pictures are for eyes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "OffscreenApp.h"
#include "foundations/Prefs.h"
#include "foundations/kit/CyberBackground.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/LabeledRow.h"
#include "foundations/kit/NeonButtonStyle.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/PickRow.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path folder = ORVANE_KIT_SCREENSHOTS;

enum class Mode { toggle, hold, automatic };

// A window as the settings window builds one: the background, and a column of one open card with a
// picker of each kind, a labelled row, both notes and buttons, then two closed cards.
class Sample : public CyberBackground {
public:
    Sample()
    {
        resize(480, 560);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 26, 16, 14);
        column->setSpacing(11);

        auto* open = new CyberCard("dictation", "DICTATION", "TOGGLE · RIGHT ALT");
        open->addContent(PickRow::make<Mode>(
            "HOW IT WORKS", {Mode::toggle, Mode::hold, Mode::automatic},
            [](const Mode& m) {
                return std::string(m == Mode::toggle ? "Toggle" : m == Mode::hold ? "Hold" : "Auto");
            },
            Binding<Mode>::to(mode)));
        open->addContent(PickRow::make<int>(
            "THEME", {0, 1, 2},
            [](const int& i) {
                return std::string(i == 0 ? "Cyberpunk" : i == 1 ? "Business" : "Midnight");
            },
            Binding<int>::to(theme), [](const int& i) { return std::string(i == 0   ? "◆"
                                                                           : i == 1 ? "■"
                                                                                    : "●"); }));
        open->addContent(new LabeledRow("Language", new QPushButton(QStringLiteral("English (US)"))));
        open->addContent(new Note("Everything in this window scales. The dictation pill keeps its own size, and a "
                                  "long note wraps onto as many lines as it needs.",
                                  Note::Tone::secondary));
        open->addContent(new Note("Grant Accessibility to Orvane so that it can paste.", Note::Tone::orange));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addWidget(new QPushButton(QStringLiteral("Open log")));
        pressed = new QPushButton(QStringLiteral("Pressed"));
        buttons->addWidget(pressed);
        buttons->addStretch(1);
        open->addContent(buttons);
        column->addWidget(open);
        column->addWidget(new CyberCard("model", "DICTATION MODEL", "ON-DEVICE"));
        column->addWidget(new CyberCard("history", "HISTORY", ""));
        column->addStretch(1);

        auto* style = new NeonButtonStyle([] { return Neon::accent(); });
        style->apply(this);
        show();
        open->header()->click();
        for (auto* animation : findChildren<QVariantAnimation*>())
            animation->setCurrentTime(animation->duration());
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pressed->setDown(true);
    }

    QImage picture()
    {
        QImage image(size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        render(&image);
        return image;
    }

    Mode mode = Mode::hold;
    int theme = 0;
    QPushButton* pressed = nullptr;
};

class KitScreenshots : public test::ViewTest {
protected:
    ~KitScreenshots() override { Type::forget(); }
};

TEST_F(KitScreenshots, CardsWithChipsInEveryThemeAndWindowStyle)
{
    fs::create_directories(folder);
    Type::setScale(1.18);
    int written = 0;
    for (Palette palette : allCases<Palette>()) {
        Neon::setPalette(palette);
        for (const char* style : {"neon", "glass"}) {
            platform.services().defaults->setString("windowStyle", style);
            Sample sample;
            const fs::path file = folder / ("cards-" + std::string(caseName(palette)) + "-" + style + ".png");
            ASSERT_TRUE(sample.picture().save(QString::fromStdString(file.string()))) << file;
            ++written;
        }
    }
    EXPECT_EQ(written, 6);
}

} // namespace
