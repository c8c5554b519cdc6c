// Every control of the pill-and-keys, window, insert, rewrite and stored-transcripts cards: what it
// writes, what it logs and what it announces, over the window's values and reactions.
#include <QAbstractButton>
#include <QPushButton>
#include <QVBoxLayout>

#include "CardsFixture.h"
#include "ReactingValues.h"
#include "foundations/kit/ChipPicker.h"
#include "foundations/kit/PickRow.h"
#include "settings/CardActions.h"
#include "settings/HistoryCards.h"
#include "settings/PillKeysCard.h"
#include "settings/PillOutlineRow.h"
#include "settings/RewriteCard.h"
#include "settings/SettingsControls.h"
#include "settings/WindowInsertCards.h"
#include "shell/LoginItem.h"

using namespace orvane;
using nlohmann::json;

namespace {

// The values of the settings window these cards show, read from the preferences as the window reads
// them, each with its reaction, and the cards over them in one column.
struct Cards {
    test::ReactingValues state;
    HUDPreference hudStyle = Prefs::hudStyle();
    bool launchAtLogin = platform::loginService().isRegistered();
    std::int64_t autoStop = Prefs::autoStopMinutes();
    HUDMaterial hudMaterial = Prefs::hudMaterial();
    PillOutline pillOutline = PillOutline::fromStored(platform::defaults().string("pillOutline").value_or("tint"));
    std::string outlineHex = pillOutline.stored();
    Palette theme = Prefs::theme();
    std::optional<KeyBinding> customFeedback = Prefs::binding("customFeedbackKey");
    bool swallowEscape = Prefs::swallowEscapeWhileDictating();
    WindowTextSize textSize = Prefs::windowTextSize();
    InsertMode insertMode = Prefs::insertMode();
    bool restoreClipboard = Prefs::restoreClipboard();
    std::string rewriteEngine = platform::defaults().string("rewriteEngine").value_or("rules-only");
    std::int64_t budget = Prefs::rewriteBudgetMS();
    bool stripFillers = Prefs::stripFillers();
    bool spokenPunctuation = Prefs::spokenPunctuation();
    bool autoCapitalize = Prefs::autoCapitalize();
    bool trailingPeriod = Prefs::trailingPeriod();
    std::int64_t retention = Prefs::historyRetentionDays();

    QWidget host;
    PillKeysCard* pillKeys = nullptr;
    WindowCard* window = nullptr;
    InsertCard* insert = nullptr;
    RewriteCard* rewrite = nullptr;
    StoredTranscriptsCard* stored = nullptr;
    std::function<void(const std::string&)> pick; // the browser's pick

    Cards()
    {
        using namespace CardActions;
        auto* column = new QVBoxLayout(&host);
        pillKeys = new PillKeysCard(
            {state.bind<HUDPreference>(hudStyle, [](auto& v) { hudStyleChanged(v); }),
             state.bind<bool>(launchAtLogin, [](auto& v) { v = launchAtLoginChanged(v, &LoginItem::set); }),
             state.bind<std::int64_t>(autoStop, [](auto& v) { autoStopChanged(v); }),
             state.bind<HUDMaterial>(hudMaterial, [](auto& v) { hudMaterialChanged(v); }),
             state.bind<PillOutline>(pillOutline, [](auto& v) { pillOutlineChanged(v); }),
             state.bind<std::string>(outlineHex, [this](auto& v) { outlineHexChanged(v, pillOutline); }),
             state.bind<Palette>(theme, [](auto& v) { themeChanged(v); }),
             state.bind<std::optional<KeyBinding>>(customFeedback, nullptr),
             state.bind<bool>(swallowEscape, [](auto& v) { swallowEscapeChanged(v); }),
             [] { return std::vector<std::string>{}; }, &feedbackKeyCaptured},
            &host);
        column->addWidget(pillKeys);
        window = new WindowCard(state.bind<WindowTextSize>(textSize, [](auto& v) { textSizeChanged(v); }), &host);
        column->addWidget(window);
        insert = new InsertCard(state.bind<InsertMode>(insertMode, [](auto& v) { insertModeChanged(v); }),
                                state.bind<bool>(restoreClipboard, [](auto& v) { restoreClipboardChanged(v); }), &host);
        column->addWidget(insert);
        rewrite = new RewriteCard(
            {state.bind<std::string>(rewriteEngine, nullptr),
             state.bind<std::int64_t>(budget, [](auto& v) { budgetChanged(v); }),
             state.bind<bool>(stripFillers, [](auto& v) { stripFillersChanged(v); }),
             state.bind<bool>(spokenPunctuation, [](auto& v) { spokenPunctuationChanged(v); }),
             state.bind<bool>(autoCapitalize, [](auto& v) { autoCapitalizeChanged(v); }),
             state.bind<bool>(trailingPeriod, [](auto& v) { trailingPeriodChanged(v); }), "/dictionary.json"},
            [this](Binding<std::string> selected, std::function<void(const std::string&)> onSelect, QWidget* parent) {
                pick = [selected, onSelect](const std::string& id) {
                    selected.set(id);
                    onSelect(id);
                };
                return new QWidget(parent);
            },
            &host);
        column->addWidget(rewrite);
        stored = new StoredTranscriptsCard(
            {state.bind<std::int64_t>(retention, [](auto& v) { retentionChanged(v); }), "/history", nullptr}, &host);
        column->addWidget(stored);
        state.settled = [this] {
            pillKeys->refresh();
            window->refresh();
            insert->refresh();
            rewrite->refresh();
            stored->refresh();
        };
    }
};

void tapChip(PickRow* row, int chip)
{
    row->picker()->chip(chip)->click();
}

void pickMenu(MenuPicker* menu, const std::string& title)
{
    const auto titles = menu->titles();
    const auto at = std::find(titles.begin(), titles.end(), title);
    ASSERT_NE(at, titles.end()) << title;
    menu->setCurrentIndex(static_cast<int>(at - titles.begin()));
    emit menu->activated(menu->currentIndex());
}

class CardReactionsTest : public test::CardsTest {};

struct Case {
    const char* name;
    std::function<void(test::CardsPlatform&)> before; // preferences and services before the window opens
    std::function<void(Cards&)> action;
    std::vector<std::string> writes;
    std::vector<std::pair<std::string, json>> stored; // nullptr: the key is missing
    std::vector<std::string> lines;
    int changes;
    std::function<void(Cards&)> after = nullptr; // what the window shows afterwards
};

TEST_F(CardReactionsTest, EachControlWritesLogsAndAnnouncesItsChange)
{
    const auto registering = [](std::optional<std::string> error) {
        return [error](test::CardsPlatform& t) { t.platform.loginService().registerError = error; };
    };
    const Case cases[] = {
        {"on screen",
         nullptr,
         [](Cards& c) { tapChip(c.pillKeys->onScreen(), 1); },
         {"hudStyle"},
         {{"hudStyle", "mini"}},
         {"hud style changed to mini"},
         1},
        {"on screen already selected", nullptr, [](Cards& c) { tapChip(c.pillKeys->onScreen(), 0); }, {}, {}, {}, 0},
        {"login switch on",
         registering(std::nullopt),
         [](Cards& c) { c.pillKeys->loginSwitch()->click(); },
         {"launchAtLogin"},
         {{"launchAtLogin", true}},
         {"launch at login true"},
         0,
         [](Cards& c) { EXPECT_TRUE(c.pillKeys->loginSwitch()->isChecked()); }},
        {"login switch on, registration fails",
         registering("no autostart folder"),
         [](Cards& c) { c.pillKeys->loginSwitch()->click(); },
         {"launchAtLogin", "launchAtLogin"},
         {{"launchAtLogin", false}},
         {"login item register failed: no autostart folder", "launch at login false", "launch at login false"},
         0,
         [](Cards& c) { EXPECT_FALSE(c.pillKeys->loginSwitch()->isChecked()); }},
        {"login switch off, unregistration fails",
         [](test::CardsPlatform& t) {
             t.platform.loginService().registered = true;
             t.platform.loginService().unregisterError = "busy";
         },
         [](Cards& c) { c.pillKeys->loginSwitch()->click(); },
         {"launchAtLogin", "launchAtLogin"},
         {{"launchAtLogin", true}},
         {"login item unregister failed: busy", "launch at login true", "launch at login true"},
         0,
         [](Cards& c) { EXPECT_TRUE(c.pillKeys->loginSwitch()->isChecked()); }},
        {"auto stop never",
         [](test::CardsPlatform& t) { t.defaults->setInteger("autoStopMinutes", 5); },
         [](Cards& c) { tapChip(c.pillKeys->autoStop(), 0); },
         {"autoStopMinutes"},
         {{"autoStopMinutes", 0}},
         {"auto-stop set to 0 minutes"},
         0},
        {"pill surface",
         nullptr,
         [](Cards& c) { tapChip(c.pillKeys->surface(), 1); },
         {"hudMaterial"},
         {{"hudMaterial", "glass"}},
         {"hud material changed to glass"},
         1},
        {"outline chip",
         nullptr,
         [](Cards& c) { c.pillKeys->outline()->picker()->chip(2)->click(); },
         {"pillOutline"},
         {{"pillOutline", "black"}},
         {"pill outline black"},
         1},
        {"outline field, a colour",
         [](test::CardsPlatform& t) { t.defaults->setString("pillOutline", "#00ff88"); },
         [](Cards& c) {
             c.pillKeys->outline()->field()->setText("#12");
             emit c.pillKeys->outline()->field()->textEdited("#12"); // no colour yet
             c.state.settle();
             c.pillKeys->outline()->field()->setText("#123");
             emit c.pillKeys->outline()->field()->textEdited("#123");
         },
         {"pillOutline"},
         {{"pillOutline", "#123"}},
         {"pill outline #123"},
         1},
        {"theme",
         nullptr,
         [](Cards& c) { tapChip(c.pillKeys->theme(), 1); },
         {"theme"},
         {{"theme", "business"}},
         {"theme changed to business"},
         1,
         [](Cards&) { EXPECT_EQ(Neon::palette(), Palette::business); }},
        {"feedback key cleared",
         [](test::CardsPlatform&) { Prefs::setBinding(KeyBinding(9, 0x40000), "customFeedbackKey"); },
         [](Cards& c) { c.pillKeys->feedbackKey()->findChild<QPushButton*>()->click(); },
         {"customFeedbackKey"},
         {{"customFeedbackKey", nullptr}},
         {"feedback key cleared"},
         1},
        {"escape switch",
         nullptr,
         [](Cards& c) { c.pillKeys->escapeSwitch()->click(); },
         {"swallowEscapeWhileDictating"},
         {{"swallowEscapeWhileDictating", false}},
         {"swallow escape false"},
         0},
        {"text size",
         nullptr,
         [](Cards& c) { tapChip(c.window->sizes(), 3); },
         {"windowTextSize"},
         {{"windowTextSize", "extraLarge"}},
         {"text size changed to extraLarge"},
         0,
         [](Cards& c) {
             EXPECT_EQ(Type::scale(), 1.55);
             EXPECT_EQ(c.window->summary(), "EXTRA LARGE");
         }},
        {"text size already selected", nullptr, [](Cards& c) { tapChip(c.window->sizes(), 1); }, {}, {}, {}, 0},
        {"insert menu",
         nullptr,
         [](Cards& c) { pickMenu(c.insert->modes(), "Only copy to the clipboard"); },
         {"insertMode"},
         {{"insertMode", "copyOnly"}},
         {"insert mode changed to copyOnly"},
         0},
        {"insert menu already selected",
         nullptr,
         [](Cards& c) { pickMenu(c.insert->modes(), "Paste into the front app"); },
         {},
         {},
         {},
         0},
        {"clipboard switch",
         nullptr,
         [](Cards& c) { c.insert->restoreSwitch()->click(); },
         {"restoreClipboard"},
         {{"restoreClipboard", false}},
         {},
         0},
        {"rewrite browser pick",
         nullptr,
         [](Cards& c) { c.pick("qwen2.5-1.5b"); },
         {"rewriteEngine"},
         {{"rewriteEngine", "qwen2.5-1.5b"}},
         {"rewrite engine selected: qwen2.5-1.5b"},
         0},
        {"deadline",
         nullptr,
         [](Cards& c) { pickMenu(c.rewrite->deadline(), "1.5 s"); },
         {"rewriteBudgetMS"},
         {{"rewriteBudgetMS", 1500}},
         {},
         0},
        {"deadline already selected",
         nullptr,
         [](Cards& c) { pickMenu(c.rewrite->deadline(), "400 ms"); },
         {},
         {},
         {},
         0},
        {"filler switch",
         nullptr,
         [](Cards& c) { c.rewrite->toggle(0)->click(); },
         {"stripFillers"},
         {{"stripFillers", false}},
         {},
         0},
        {"spoken punctuation switch",
         nullptr,
         [](Cards& c) { c.rewrite->toggle(1)->click(); },
         {"spokenPunctuation"},
         {{"spokenPunctuation", true}},
         {},
         0},
        {"capitals switch",
         nullptr,
         [](Cards& c) { c.rewrite->toggle(2)->click(); },
         {"autoCapitalize"},
         {{"autoCapitalize", false}},
         {},
         0},
        {"period switch",
         nullptr,
         [](Cards& c) { c.rewrite->toggle(3)->click(); },
         {"trailingPeriod"},
         {{"trailingPeriod", true}},
         {},
         0},
        {"retention",
         nullptr,
         [](Cards& c) { pickMenu(c.stored->retention(), "30 days"); },
         {"historyRetentionDays"},
         {{"historyRetentionDays", 30}},
         {"history retention set to 30 days"},
         0},
        {"retention already selected",
         nullptr,
         [](Cards& c) { pickMenu(c.stored->retention(), "Keep forever"); },
         {},
         {},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        if (c.before)
            c.before(*fakes);
        auto cards = std::make_unique<Cards>();
        fakes->forget();
        test::LogSince log(c.name);
        c.action(*cards);
        fakes->platform.loop().runUntilIdle();
        EXPECT_EQ(fakes->defaults->writes, c.writes);
        for (const auto& [key, value] : c.stored) {
            if (value.is_null())
                EXPECT_FALSE(platform::defaults().object(key).has_value()) << key;
            else
                EXPECT_EQ(platform::defaults().object(key), value) << key;
        }
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(fakes->changes, c.changes);
        if (c.after)
            c.after(*cards);
    }
}

} // namespace
