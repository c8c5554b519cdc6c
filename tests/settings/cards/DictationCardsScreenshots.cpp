// Writes pictures of the dictation and dictation-model cards, open, in each theme to the build folder, so
// that a person can look at what the user sees: a recorded trigger key, a chip waiting for a key, the
// language list open. In each picture the selected chip of every picker wholly in view shows the accent.
#include <filesystem>

#include "KeyEvents.h"
#include "PictureProbe.h"
#include "SettingsFixture.h"
#include "foundations/kit/CyberCard.h"
#include "settings/cards/LanguageList.h"
#include "settings/cards/LanguagePicker.h"
#include "settings/controls/ChoiceRow.h"
#include "settings/keys/KeyChip.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path folder = ORVANE_SETTINGS_SCREENSHOTS;

class DictationCardsScreenshots : public test::SettingsTest {
protected:
    bool save(QWidget& view, const std::string& name)
    {
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        view.render(&image);
        if (const auto pickers = test::shownSelections(view, true); !pickers.empty()) {
            EXPECT_TRUE(test::selectionsShowTheAccent(image, view, pickers, name));
            ++checked;
        }
        return image.save(QString::fromStdString((folder / (name + ".png")).string()));
    }
    int checked = 0;
};

TEST_F(DictationCardsScreenshots, TheDictationCardsOpenInEveryTheme)
{
    fs::create_directories(folder);
    LanguageList::forget();
    speech->setLocales({"en-US", "en-GB", "fr-FR", "de-DE"});
    platform.services().defaults->setString("recognitionLanguage", "en-GB");
    platform.services().defaults->setString("language", "en-GB");
    Prefs::setBinding(KeyBinding(49, platform::KeyFlag::control | platform::KeyFlag::option), "customTriggerKey");
    platform.services().defaults->setString("trigger", "fnGlobe");
    for (Palette palette : allCases<Palette>()) {
        platform.services().defaults->setString("theme", std::string(caseName(palette)));
        Neon::setPalette(palette);
        SettingsView& view = open();
        view.window()->resize(840, 1560);
        for (const char* id : {"dictation", "engine"})
            if (CyberCard* card = view.card(id))
                card->header()->click();
        finishAnimations(view);
        settle();
        // The paste row's chip waits for a key; the language list is open.
        if (auto* paste = dynamic_cast<PasteChoiceRow*>(view.findChild<QWidget*>(QStringLiteral("pasteShortcut"))))
            paste->customChip()->tap();
        for (QWidget* child : view.findChildren<QWidget*>())
            if (auto* picker = dynamic_cast<LanguagePicker*>(child))
                picker->toggle();
        finishAnimations(view);
        settle();
        const std::string name = std::string("cards-dictation-") + std::string(caseName(palette));
        EXPECT_TRUE(save(view, name)) << name;
        // The language row under the browser, on its own.
        if (auto* button = view.findChild<QWidget*>(QStringLiteral("languageButton"))) {
            QWidget& row = *button->parentWidget()->parentWidget();
            EXPECT_TRUE(save(row, "cards-language-" + std::string(caseName(palette))));
        }
        SettingsWindow::discard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GE(checked, 3); // the dictation cards' pickers, in each theme
    LanguageList::forget();
}

} // namespace
