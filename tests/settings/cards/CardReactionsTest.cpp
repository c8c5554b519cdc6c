// Every control of the pill-and-keys, window, insert, rewrite and stored-transcripts cards in the settings
// window: what it writes, what it logs and what it announces. Each case opens a fresh window.
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPushButton>

#include "CardsFixture.h"
#include "KeyEvents.h"
#include "foundations/kit/ChipPicker.h"
#include "foundations/kit/PickRow.h"
#include "models/browser/ModelRow.h"
#include "models/browser/ModelTableView.h"
#include "settings/cards/InsertCard.h"
#include "settings/cards/PillKeysCard.h"
#include "settings/cards/PillOutlineRow.h"
#include "settings/cards/RewriteCard.h"
#include "settings/cards/StoredTranscriptsCard.h"
#include "settings/cards/WindowCard.h"
#include "settings/controls/CheckSwitch.h"
#include "settings/controls/MenuPicker.h"
#include "settings/controls/TextField.h"
#include "settings/keys/KeyRecorder.h"
#include "settings/keys/KeyRow.h"
#include "shell/LoginItem.h"

using namespace orvane;
using nlohmann::json;

namespace {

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

void type(TextField* field, const QString& text)
{
    field->setText(text);
    emit field->textEdited(text);
}

struct Case {
    const char* name;
    std::function<void(test::CardsTest&)> before; // preferences and services before the window opens
    std::function<void(SettingsView&)> action;
    std::vector<std::string> writes;
    std::vector<std::pair<std::string, json>> stored; // null: the key is missing
    std::vector<std::string> lines;
    int changes;
    std::function<void(SettingsView&)> after = nullptr; // what the window shows afterwards
};

class CardReactionsTest : public test::CardsTest, public ::testing::WithParamInterface<Case> {
public:
    // Access for the cases.
    template <class Body> static Body* in(SettingsView& view) { return body<Body>(view); }
    test::MemoryLoginService& login() { return platform.loginService(); }
    platform::Defaults& store() { return *defaults; }
};

PillKeysCard* pillKeys(SettingsView& view)
{
    return CardReactionsTest::in<PillKeysCard>(view);
}

RewriteCard* rewrite(SettingsView& view)
{
    return CardReactionsTest::in<RewriteCard>(view);
}

TEST_P(CardReactionsTest, WritesLogsAndAnnouncesTheChange)
{
    const Case& c = GetParam();
    SettingsHooks::setLoginItemHook(&LoginItem::set);
    if (c.before)
        c.before(*this);
    SettingsView& view = openExpanded();
    test::LogSince log(c.name);
    c.action(view);
    settle();
    EXPECT_EQ(defaults->writes, c.writes);
    for (const auto& [key, value] : c.stored) {
        if (value.is_null())
            EXPECT_FALSE(defaults->object(key).has_value()) << key;
        else
            EXPECT_EQ(defaults->object(key), value) << key;
    }
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_EQ(changes, c.changes);
    if (c.after)
        c.after(*SettingsWindow::view());
}

const KeyBinding ctrlAltSpace(49, platform::KeyFlag::control | platform::KeyFlag::option);

void recordCtrlAltSpace(SettingsView& view)
{
    KeyRow* row = pillKeys(view)->feedbackKey();
    row->recorder()->mainButton()->click();
    ASSERT_TRUE(row->recorder()->recording());
    test::pressKey(row, test::keys::space, test::x11state::control | test::x11state::mod1);
}

// A click on the "rules-only" row of the rewrite card's model browser, once its catalogue is loaded.
void pickRulesOnly(SettingsView& view)
{
    auto* table = dynamic_cast<ModelTableView*>(rewrite(view)->browser());
    ASSERT_NE(table, nullptr);
    const auto tasks = table->model().tasks();
    for (int round = 0; round < 20 && !table->row("rules-only"); ++round) {
        ASSERT_TRUE(test::waitUntil([&] { return tasks->load() == 0; }));
        platform::mainLoop().post([] {});
        static_cast<test::ManualMainLoop&>(platform::mainLoop()).runUntilIdle();
    }
    ModelRow* row = table->row("rules-only");
    ASSERT_NE(row, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), row->mapToGlobal(QPointF(20, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 10), row->mapToGlobal(QPointF(20, 10)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &release);
}

CardReactionsTest& fixture(test::CardsTest& t)
{
    return static_cast<CardReactionsTest&>(t);
}

std::function<void(test::CardsTest&)> storing(const char* key, json value)
{
    return [key, value](test::CardsTest& t) { fixture(t).store().set(key, value); };
}

std::function<void(test::CardsTest&)> registering(std::optional<std::string> error)
{
    return [error](test::CardsTest& t) { fixture(t).login().registerError = error; };
}

WindowCard* windowCard(SettingsView& v)
{
    return CardReactionsTest::in<WindowCard>(v);
}

InsertCard* insertCard(SettingsView& v)
{
    return CardReactionsTest::in<InsertCard>(v);
}

StoredTranscriptsCard* storedCard(SettingsView& v)
{
    return CardReactionsTest::in<StoredTranscriptsCard>(v);
}

const Case cases[] = {
    {.name = "on screen",
     .before = nullptr,
     .action = [](SettingsView& v) { tapChip(pillKeys(v)->onScreen(), 1); },
     .writes = {"hudStyle"},
     .stored = {{"hudStyle", "mini"}},
     .lines = {"hud style changed to mini"},
     .changes = 1},
    {.name = "on screen already selected",
     .before = nullptr,
     .action = [](SettingsView& v) { tapChip(pillKeys(v)->onScreen(), 0); },
     .writes = {},
     .stored = {},
     .lines = {},
     .changes = 0},
    {.name = "login switch on",
     .before = registering(std::nullopt),
     .action = [](SettingsView& v) { pillKeys(v)->loginSwitch()->click(); },
     .writes = {"launchAtLogin"},
     .stored = {{"launchAtLogin", true}},
     .lines = {"launch at login true"},
     .changes = 0,
     .after = [](SettingsView& v) { EXPECT_TRUE(pillKeys(v)->loginSwitch()->isChecked()); }},
    {.name = "login switch on, registration fails",
     .before = registering("no autostart folder"),
     .action = [](SettingsView& v) { pillKeys(v)->loginSwitch()->click(); },
     .writes = {"launchAtLogin", "launchAtLogin"},
     .stored = {{"launchAtLogin", false}},
     .lines = {"login item register failed: no autostart folder", "launch at login false", "launch at login false"},
     .changes = 0,
     .after = [](SettingsView& v) { EXPECT_FALSE(pillKeys(v)->loginSwitch()->isChecked()); }},
    {.name = "login switch off, unregistration fails",
     .before =
         [](test::CardsTest& t) {
             fixture(t).login().registered = true;
             fixture(t).login().unregisterError = "busy";
         },
     // false is what the preference already reads (nothing stored), so only the true put back is written.
     .action = [](SettingsView& v) { pillKeys(v)->loginSwitch()->click(); },
     .writes = {"launchAtLogin"},
     .stored = {{"launchAtLogin", true}},
     .lines = {"login item unregister failed: busy", "launch at login true", "launch at login true"},
     .changes = 0,
     .after = [](SettingsView& v) { EXPECT_TRUE(pillKeys(v)->loginSwitch()->isChecked()); }},
    {.name = "auto stop never",
     .before = storing("autoStopMinutes", 5),
     .action = [](SettingsView& v) { tapChip(pillKeys(v)->autoStop(), 0); },
     .writes = {"autoStopMinutes"},
     .stored = {{"autoStopMinutes", 0}},
     .lines = {"auto-stop set to 0 minutes"},
     .changes = 0},
    {.name = "auto stop outside the chips selects none",
     .before = storing("autoStopMinutes", 7),
     .action =
         [](SettingsView& v) {
             EXPECT_EQ(pillKeys(v)->autoStop()->picker()->selectedIndex(), -1);
             tapChip(pillKeys(v)->autoStop(), 2);
         },
     .writes = {"autoStopMinutes"},
     .stored = {{"autoStopMinutes", 5}},
     .lines = {"auto-stop set to 5 minutes"},
     .changes = 0},
    {.name = "pill surface",
     .before = nullptr,
     .action = [](SettingsView& v) { tapChip(pillKeys(v)->surface(), 1); },
     .writes = {"hudMaterial"},
     .stored = {{"hudMaterial", "glass"}},
     .lines = {"hud material changed to glass"},
     .changes = 1},
    {.name = "outline chip",
     .before = nullptr,
     .action = [](SettingsView& v) { pillKeys(v)->outline()->picker()->chip(2)->click(); },
     .writes = {"pillOutline"},
     .stored = {{"pillOutline", "black"}},
     .lines = {"pill outline black"},
     .changes = 1},
    {.name = "outline field",
     .before = storing("pillOutline", "#00ff88"),
     .action =
         [](SettingsView& v) {
             type(pillKeys(v)->outline()->field(), "#12"); // no colour yet: nothing is stored
             v.state().settle();
             type(pillKeys(v)->outline()->field(), "#123");
         },
     .writes = {"pillOutline"},
     .stored = {{"pillOutline", "#123"}},
     .lines = {"pill outline #123"},
     .changes = 1},
    {.name = "theme",
     .before = nullptr,
     .action = [](SettingsView& v) { tapChip(pillKeys(v)->theme(), 1); },
     .writes = {"theme"},
     .stored = {{"theme", "business"}},
     .lines = {"theme changed to business"},
     .changes = 1,
     .after = [](SettingsView&) { EXPECT_EQ(Neon::palette(), Palette::business); }},
    {.name = "feedback key recorded",
     .before = nullptr,
     .action = recordCtrlAltSpace,
     .writes = {"customFeedbackKey"},
     .stored = {},
     .lines = {"feedback key Ctrl+Alt+Space"},
     .changes = 1,
     .after =
         [](SettingsView& v) {
             EXPECT_EQ(Prefs::binding("customFeedbackKey"), ctrlAltSpace);
             EXPECT_EQ(pillKeys(v)->feedbackKey()->statusText(), "CUSTOM");
         }},
    {.name = "feedback key recorded again",
     .before = [](test::CardsTest&) { Prefs::setBinding(ctrlAltSpace, "customFeedbackKey"); },
     .action = recordCtrlAltSpace,
     .writes = {},
     .stored = {},
     .lines = {"feedback key Ctrl+Alt+Space"},
     .changes = 0}, // the same key: nothing to store
    {.name = "feedback key cleared",
     .before = [](test::CardsTest&) { Prefs::setBinding(ctrlAltSpace, "customFeedbackKey"); },
     .action = [](SettingsView& v) { pillKeys(v)->feedbackKey()->recorder()->clearButton()->click(); },
     .writes = {"customFeedbackKey"},
     .stored = {{"customFeedbackKey", nullptr}},
     .lines = {"feedback key cleared"},
     .changes = 1,
     .after = [](SettingsView& v) { EXPECT_EQ(pillKeys(v)->feedbackKey()->statusText(), "NOT SET"); }},
    {.name = "escape switch",
     .before = nullptr,
     .action = [](SettingsView& v) { pillKeys(v)->escapeSwitch()->click(); },
     .writes = {"swallowEscapeWhileDictating"},
     .stored = {{"swallowEscapeWhileDictating", false}},
     .lines = {"swallow escape false"},
     .changes = 0},
    {.name = "text size",
     .before = nullptr,
     .action = [](SettingsView& v) { tapChip(windowCard(v)->sizes(), 3); },
     .writes = {"windowTextSize"},
     .stored = {{"windowTextSize", "extraLarge"}},
     .lines = {"text size changed to extraLarge"},
     .changes = 0,
     .after =
         [](SettingsView& v) {
             EXPECT_EQ(Type::scale(), 1.55);
             EXPECT_EQ(v.card("display")->summary(), "EXTRA LARGE");
         }},
    {.name = "text size already selected",
     .before = nullptr,
     .action = [](SettingsView& v) { tapChip(windowCard(v)->sizes(), 1); },
     .writes = {},
     .stored = {},
     .lines = {},
     .changes = 0},
    {.name = "insert menu",
     .before = nullptr,
     .action = [](SettingsView& v) { pickMenu(insertCard(v)->modes(), "Only copy to the clipboard"); },
     .writes = {"insertMode"},
     .stored = {{"insertMode", "copyOnly"}},
     .lines = {"insert mode changed to copyOnly"},
     .changes = 0,
     .after = [](SettingsView& v) { EXPECT_EQ(v.card("insert")->summary(), "ONLY COPY TO THE CLIPBOARD"); }},
    {.name = "insert menu already selected",
     .before = nullptr,
     .action = [](SettingsView& v) { pickMenu(insertCard(v)->modes(), "Paste into the front app"); },
     .writes = {},
     .stored = {},
     .lines = {},
     .changes = 0},
    {.name = "clipboard switch",
     .before = nullptr,
     .action = [](SettingsView& v) { insertCard(v)->restoreSwitch()->click(); },
     .writes = {"restoreClipboard"},
     .stored = {{"restoreClipboard", false}},
     .lines = {},
     .changes = 0},
    {.name = "rewrite browser pick",
     .before = storing("rewriteEngine", "server-rewrite"),
     .action = pickRulesOnly,
     .writes = {"rewriteEngine"},
     .stored = {{"rewriteEngine", "rules-only"}},
     .lines = {"rewrite engine selected: rules-only"},
     .changes = 0,
     .after = [](SettingsView& v) { EXPECT_EQ(v.state().rewriteEngine(), "rules-only"); }},
    {.name = "rewrite browser pick of the chosen row",
     .before = nullptr,
     .action = pickRulesOnly,
     .writes = {"rewriteEngine"},
     .stored = {{"rewriteEngine", "rules-only"}},
     .lines = {"rewrite engine selected: rules-only"},
     .changes = 0},
    {.name = "deadline",
     .before = nullptr,
     .action = [](SettingsView& v) { pickMenu(rewrite(v)->deadline(), "1.5 s"); },
     .writes = {"rewriteBudgetMS"},
     .stored = {{"rewriteBudgetMS", 1500}},
     .lines = {},
     .changes = 0},
    {.name = "deadline already selected",
     .before = nullptr,
     .action = [](SettingsView& v) { pickMenu(rewrite(v)->deadline(), "400 ms"); },
     .writes = {},
     .stored = {},
     .lines = {},
     .changes = 0},
    {.name = "deadline outside the menu",
     .before = storing("rewriteBudgetMS", 1000),
     .action =
         [](SettingsView& v) {
             EXPECT_EQ(rewrite(v)->deadline()->titles(),
                       (std::vector<std::string>{"200 ms", "400 ms", "800 ms", "1.5 s", "1000 ms"}));
             EXPECT_EQ(rewrite(v)->deadline()->currentText(), "1000 ms");
             pickMenu(rewrite(v)->deadline(), "1000 ms"); // the value it holds: nothing is written
             v.state().settle();
             pickMenu(rewrite(v)->deadline(), "800 ms");
         },
     .writes = {"rewriteBudgetMS"},
     .stored = {{"rewriteBudgetMS", 800}},
     .lines = {},
     .changes = 0,
     .after = [](SettingsView& v) { EXPECT_EQ(rewrite(v)->deadline()->count(), 4); }},
    {.name = "filler switch",
     .before = nullptr,
     .action = [](SettingsView& v) { rewrite(v)->toggle(0)->click(); },
     .writes = {"stripFillers"},
     .stored = {{"stripFillers", false}},
     .lines = {},
     .changes = 0},
    {.name = "spoken punctuation switch",
     .before = nullptr,
     .action = [](SettingsView& v) { rewrite(v)->toggle(1)->click(); },
     .writes = {"spokenPunctuation"},
     .stored = {{"spokenPunctuation", true}},
     .lines = {},
     .changes = 0},
    {.name = "capitals switch",
     .before = nullptr,
     .action = [](SettingsView& v) { rewrite(v)->toggle(2)->click(); },
     .writes = {"autoCapitalize"},
     .stored = {{"autoCapitalize", false}},
     .lines = {},
     .changes = 0},
    {.name = "period switch",
     .before = nullptr,
     .action = [](SettingsView& v) { rewrite(v)->toggle(3)->click(); },
     .writes = {"trailingPeriod"},
     .stored = {{"trailingPeriod", true}},
     .lines = {},
     .changes = 0},
    {.name = "retention",
     .before = nullptr,
     .action = [](SettingsView& v) { pickMenu(storedCard(v)->retention(), "30 days"); },
     .writes = {"historyRetentionDays"},
     .stored = {{"historyRetentionDays", 30}},
     .lines = {"history retention set to 30 days"},
     .changes = 0,
     .after = [](SettingsView& v) { EXPECT_EQ(v.card("history")->summary(), "30 DAYS"); }},
    {.name = "retention already selected",
     .before = nullptr,
     .action = [](SettingsView& v) { pickMenu(storedCard(v)->retention(), "Keep forever"); },
     .writes = {},
     .stored = {},
     .lines = {},
     .changes = 0},
    {.name = "retention outside the menu",
     .before = storing("historyRetentionDays", 14),
     .action =
         [](SettingsView& v) {
             EXPECT_EQ(storedCard(v)->retention()->currentText(), "14 days");
             pickMenu(storedCard(v)->retention(), "90 days");
         },
     .writes = {"historyRetentionDays"},
     .stored = {{"historyRetentionDays", 90}},
     .lines = {"history retention set to 90 days"},
     .changes = 0},
};

INSTANTIATE_TEST_SUITE_P(Controls, CardReactionsTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
