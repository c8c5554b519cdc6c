// The dictation model card: the language list from the recogniser's locales, its search and button text,
// the picker's choices and what the card stores and logs for them; the engine picks; and the card in the
// settings window with the model browser for dictation engines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "LogSince.h"
#include "SettingsFixture.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/KitLabel.h"
#include "models/browser/ModelRow.h"
#include "platform/sphinx/SphinxEngine.h"
#include "platform/sphinx/SphinxPlatform.h"
#include "settings/cards/EngineCard.h"
#include "settings/cards/LanguageList.h"
#include "settings/cards/LanguagePicker.h"

using namespace orvane;
using namespace orvane::test;
using Entry = LanguageList::Entry;
using Lines = std::vector<std::string>;

namespace {

class EngineCardTest : public SettingsTest {
protected:
    EngineCardTest()
    {
        LanguageList::forget();
        speech->setLocales({"fr-FR", "en-US", "de-DE", "en_GB", "qq-QQ"});
        speech->setOnDevice("de-DE", false);
    }
    ~EngineCardTest() override
    {
        host.reset();
        LanguageList::forget();
    }

    // The card on a state of its own, with a stand-in for the browser that keeps what it is given.
    void openCard()
    {
        state = std::make_unique<SettingsState>();
        state->readStored();
        EngineCard::reactions(*state);
        host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        card = new EngineCard(
            {state->dictationEngine.binding(), state->language.binding(), state->autoLanguage.binding()},
            [this](Binding<std::string> selected, std::function<void(const std::string&)> onSelect, QWidget* parent) {
                browserSelected = std::move(selected);
                pick = std::move(onSelect);
                return new QWidget(parent);
            });
        column->addWidget(card);
        host->show();
    }
    LanguagePicker& picker() const { return *card->languagePicker(); }
    // One user action, then the reactions and the card's refresh, as the window runs them.
    void act(const std::function<void()>& action)
    {
        action();
        platform.loop().runUntilIdle();
        card->refresh();
    }
    std::vector<std::string> rowTitles() const
    {
        std::vector<std::string> titles;
        for (const LanguageRow* row : picker().rows())
            titles.push_back(row->title() + (row->isSelected() ? " ✓" : ""));
        return titles;
    }
    static std::vector<std::string> ids(const std::vector<Entry>& entries)
    {
        std::vector<std::string> out;
        for (const Entry& entry : entries)
            out.push_back(entry.id);
        return out;
    }

    std::unique_ptr<SettingsState> state;
    std::unique_ptr<QWidget> host;
    EngineCard* card = nullptr;
    Binding<std::string> browserSelected;
    std::function<void(const std::string&)> pick;
};

TEST_F(EngineCardTest, TheLanguagesAreTheRecognisersOnDeviceLocalesByEnglishName)
{
    const std::vector<Entry> expected = {{"en_GB", "English (United Kingdom)"},
                                         {"en-US", "English (United States)"},
                                         {"fr-FR", "French (France)"},
                                         {"qq-QQ", "qq-QQ"}};
    EXPECT_EQ(LanguageList::locales(), expected);

    struct Filter {
        const char* query;
        std::vector<std::string> ids;
    };
    const Filter filters[] = {
        {"", {"en_GB", "en-US", "fr-FR", "qq-QQ"}},
        {"  \t ", {"en_GB", "en-US", "fr-FR", "qq-QQ"}},
        {"  gLISH ", {"en_GB", "en-US"}},
        {"\tKingdom", {"en_GB"}},
        {"en-", {"en-US"}}, // identifiers too, hyphen and all
        {"FR", {"fr-FR"}},
        {"qq", {"qq-QQ"}},
        {"fr\n", {}}, // line breaks are not trimmed
        {"Klingon", {}},
    };
    for (const Filter& f : filters)
        EXPECT_EQ(ids(LanguageList::filtered(expected, f.query)), f.ids) << "query \"" << f.query << "\"";

    EXPECT_EQ(LanguageList::currentLabel(expected, true, "en-US"), "Auto-detect");
    EXPECT_EQ(LanguageList::currentLabel(expected, false, "en-US"), "English (United States)");
    EXPECT_EQ(LanguageList::currentLabel(expected, false, "en_US"), "en_US") << "the identifier exactly";
    EXPECT_EQ(LanguageList::currentLabel(expected, false, "pt-BR"), "pt-BR");
    EXPECT_EQ(LanguageList::currentLabel({}, false, "en-US"), "en-US");

    // Built once: a later change of the recogniser's locales shows in the next process only.
    speech->setLocales({});
    EXPECT_EQ(LanguageList::locales(), expected);
}

TEST_F(EngineCardTest, WithThePocketSphinxBackendBuildingTheListLoadsNoModel)
{
    platform.services().speech = platform::makeSphinxSpeech();
    platform.apply();
    if (!platform::SphinxEngine::modelInstalled())
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    LanguageList::forget();
    EXPECT_EQ(LanguageList::locales(), (std::vector<Entry>{{"en-US", "English (United States)"}}));
    platform::SphinxEngine::shared().waitUntilIdle();
    EXPECT_FALSE(platform::SphinxEngine::shared().modelLoaded());
}

TEST_F(EngineCardTest, ThePickerChoosesAutoDetectionOrALanguageAndTheCardStoresBoth)
{
    openCard();
    EXPECT_TRUE(state->autoLanguage());
    EXPECT_EQ(picker().buttonLabel()->text(), QStringLiteral("Auto-detect"));
    act([&] { picker().button()->click(); });
    ASSERT_TRUE(picker().isOpen());
    EXPECT_EQ(rowTitles(), (Lines{"Auto-detect (recommended) ✓", "English (United Kingdom)", "English (United States)",
                                  "French (France)", "qq-QQ"}))
        << "no checkmark on the stored language while detection is automatic";

    struct Step {
        const char* name;
        std::function<void()> action;
        std::string language, recognitionLanguage, label;
        Lines lines;
    };
    const auto row = [this](std::size_t index) {
        return [this, index] {
            if (!picker().isOpen())
                picker().button()->click();
            picker().rows()[index]->click();
        };
    };
    const Step steps[] = {
        {.name = "a language while detection is automatic",
         .action = row(1),
         .language = "en_GB",
         .recognitionLanguage = "en_GB",
         .label = "English (United Kingdom)",
         .lines = {"language changed to en_GB", "auto language false"}},
        {.name = "auto-detect",
         .action = row(0),
         .language = "en_GB",
         .recognitionLanguage = "",
         .label = "Auto-detect",
         .lines = {"auto language true"}},
        {.name = "the same language again",
         .action = row(1),
         .language = "en_GB",
         .recognitionLanguage = "en_GB",
         .label = "English (United Kingdom)",
         .lines = {"auto language false"}},
        {.name = "another language",
         .action = row(3),
         .language = "fr-FR",
         .recognitionLanguage = "fr-FR",
         .label = "French (France)",
         .lines = {"language changed to fr-FR"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        LogSince log(step.name);
        act(step.action);
        EXPECT_FALSE(picker().isOpen());
        EXPECT_EQ(platform::defaults().string("language"), step.language);
        EXPECT_EQ(platform::defaults().string("recognitionLanguage"), step.recognitionLanguage);
        EXPECT_EQ(picker().buttonLabel()->text().toStdString(), step.label);
        EXPECT_EQ(log.lines(), step.lines);
    }
    act([&] { picker().toggle(); });
    EXPECT_EQ(rowTitles(), (Lines{"Auto-detect (recommended)", "English (United Kingdom)", "English (United States)",
                                  "French (France) ✓", "qq-QQ"}));

    // The search, typed into its field, narrows the list and stays when the list closes and opens again.
    EXPECT_EQ(picker().searchField()->placeholderText(), QStringLiteral("Search languages"));
    for (const char c : std::string("  glish ")) {
        QKeyEvent key(QEvent::KeyPress, c == ' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(QChar(c)));
        QCoreApplication::sendEvent(picker().searchField(), &key);
    }
    EXPECT_EQ(picker().query(), "  glish ");
    EXPECT_EQ(rowTitles(), (Lines{"Auto-detect (recommended)", "English (United Kingdom)", "English (United States)"}));
    EXPECT_FALSE(picker().emptyText()->isVisibleTo(&picker()));
    act([&] { picker().toggle(); });
    act([&] { picker().toggle(); });
    EXPECT_EQ(picker().query(), "  glish ");
    EXPECT_EQ(picker().searchField()->text(), QStringLiteral("  glish "));
    EXPECT_EQ(rowTitles().size(), 3u);
    picker().setQuery("Klingon");
    EXPECT_EQ(rowTitles(), (Lines{"Auto-detect (recommended)"}));
    EXPECT_TRUE(picker().emptyText()->isVisibleTo(&picker()));
    EXPECT_EQ(picker().emptyText()->text(), QStringLiteral("No on-device model for that language."));
}

TEST_F(EngineCardTest, EveryPickStoresTheEngineAndChosenAndLogsAlsoForTheSameId)
{
    openCard();
    ASSERT_TRUE(pick);
    EXPECT_EQ(browserSelected.get(), "apple-on-device");
    LogSince log("picks");
    for (int round = 0; round < 2; ++round) {
        platform::defaults().remove("dictationEngine");
        platform::defaults().remove("dictationEngineChosen");
        browserSelected.set("whisper-small-en"); // the browser sets the chosen value itself, then calls back
        pick("whisper-small-en");
        EXPECT_EQ(platform::defaults().string("dictationEngine"), "whisper-small-en");
        EXPECT_EQ(platform::defaults().boolean("dictationEngineChosen"), true);
    }
    platform.loop().runUntilIdle();
    EXPECT_EQ(log.lines(),
              (Lines{"dictation engine selected: whisper-small-en", "dictation engine selected: whisper-small-en"}));
    EXPECT_EQ(state->dictationEngine(), "whisper-small-en");
}

// The card in the window: the browser of dictation engines bound to the stored engine, a pick from it
// stored and named by the summary, and a stored id the catalogue does not know shown as it is.
TEST_F(SettingsTest, TheModelCardHoldsTheBrowserOfDictationEngines)
{
    platform::defaults().setString("dictationEngine", "my-own-engine");
    SettingsView& view = open();
    CyberCard* card = view.card("engine");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->summary(), "MY-OWN-ENGINE");
    card->header()->click();
    finishAnimations(view);
    settle();
    ModelTableView* table = nullptr;
    for (QWidget* child : card->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<ModelTableView*>(child))
            table = found;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model().role(), EngineRole::dictation);
    const auto tasks = table->model().tasks();
    for (int round = 0; round < 20 && !table->row("apple-on-device"); ++round) {
        ASSERT_TRUE(waitUntil([&] { return tasks->load() == 0; }));
        settle();
    }
    ModelRow* row = table->row("apple-on-device");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isSelectable());

    LogSince log("pick");
    const QPointF at(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(row, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(row, &release);
    settle();
    EXPECT_EQ(platform::defaults().string("dictationEngine"), "apple-on-device");
    EXPECT_EQ(platform::defaults().boolean("dictationEngineChosen"), true);
    EXPECT_EQ(view.state().dictationEngine(), "apple-on-device");
    EXPECT_EQ(log.lines(), Lines{"dictation engine selected: apple-on-device"});
    EXPECT_EQ(card->summary(), "POCKETSPHINX");
}

} // namespace
