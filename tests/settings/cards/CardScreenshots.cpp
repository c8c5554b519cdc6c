// Writes pictures of the settings cards of the pill and keys, the window, the rewrite, the dictionary,
// the recent history, the insertion, the stored transcripts and the diagnostics, each open, in each
// theme, to the build folder, so that a person can look at what the user sees. In each picture the
// selected chip of every picker shows the accent.
#include <filesystem>

#include "CardsFixture.h"
#include "PictureProbe.h"
#include "dictation/Dictionary.h"
#include "foundations/History.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path folder = ORVANE_SETTINGS_SCREENSHOTS;

class CardScreenshots : public test::CardsTest {
protected:
    bool save(QWidget& widget, const std::string& name)
    {
        QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        widget.render(&image);
        if (const auto pickers = test::shownSelections(widget, false); !pickers.empty()) {
            EXPECT_TRUE(test::selectionsShowTheAccent(image, widget, pickers, name));
            ++checkedCards;
        }
        return image.save(QString::fromStdString((folder / (name + ".png")).string()));
    }
    int checkedCards = 0;
};

TEST_F(CardScreenshots, EveryCardOpenInEveryTheme)
{
    fs::create_directories(folder);
    for (int i = 0; i < 7; ++i)
        History::append("dictation number " + std::to_string(i + 1) + ", long enough to need a second line in " +
                            "the row that shows it when the window is at its usual width",
                        2, 0.5, "apple-on-device");
    DictionaryStore::save({{"jason", "JSON", false}, {"colou?r", "colour", true}});
    defaults->setString("pillOutline", "#00ff88");
    for (Palette palette : allCases<Palette>()) {
        defaults->setString("theme", std::string(caseName(palette)));
        Neon::setPalette(palette);
        SettingsView& view = openExpanded();
        auto* window = view.window();
        window->resize(840, 3400);
        settle();
        int index = 0;
        for (CyberCard* card : view.cards()) {
            const std::string name =
                "card-" + std::string(caseName(palette)) + "-" + std::to_string(++index) + "-" + card->cardID();
            EXPECT_TRUE(save(*card, name)) << name;
        }
        SettingsWindow::discard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GE(checkedCards, 3 * 3); // the pill and keys, window and recent history cards at least, per theme
}

} // namespace
