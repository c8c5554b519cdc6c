// Every control of the pill-and-keys, window, insert, rewrite and stored-transcripts cards in the settings
// window: what it writes, what it logs and what it announces. Each case opens a fresh window.
#include <QAbstractButton>
#include <QMouseEvent>
#include <QPushButton>

#include "CardsFixture.h"
#include "KeyEvents.h"
#include "foundations/kit/ChipPicker.h"
#include "foundations/kit/PickRow.h"
#include "models/browser/ModelTableView.h"
#include "models/browser/ModelTableWidgets.h"
#include "settings/HistoryCards.h"
#include "settings/KeyRecorder.h"
#include "settings/PillKeysCard.h"
#include "settings/PillOutlineRow.h"
#include "settings/RewriteCard.h"
#include "settings/SettingsControls.h"
#include "settings/WindowInsertCards.h"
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

// clang-format off
const Case cases[] = {
    {"on screen", nullptr, [](SettingsView& v) { tapChip(pillKeys(v)->onScreen(), 1); },
     {"hudStyle"}, {{"hudStyle", "mini"}}, {"hud style changed to mini"}, 1},
    {"on screen already selected", nullptr, [](SettingsView& v) { tapChip(pillKeys(v)->onScreen(), 0); },
     {}, {}, {}, 0},
    {"login switch on", registering(std::nullopt), [](SettingsView& v) { pillKeys(v)->loginSwitch()->click(); },
     {"launchAtLogin"}, {{"launchAtLogin", true}}, {"launch at login true"}, 0,
     [](SettingsView& v) { EXPECT_TRUE(pillKeys(v)->loginSwitch()->isChecked()); }},
    {"login switch on, registration fails", registering("no autostart folder"),
     [](SettingsView& v) { pillKeys(v)->loginSwitch()->click(); },
     {"launchAtLogin", "launchAtLogin"}, {{"launchAtLogin", false}},
     {"login item register failed: no autostart folder", "launch at login false", "launch at login false"}, 0,
     [](SettingsView& v) { EXPECT_FALSE(pillKeys(v)->loginSwitch()->isChecked()); }},
    {"login switch off, unregistration fails",
     [](test::CardsTest& t) {
         fixture(t).login().registered = true;
         fixture(t).login().unregisterError = "busy";
     },
     // false is what the preference already reads (nothing stored), so only the true put back is written.
     [](SettingsView& v) { pillKeys(v)->loginSwitch()->click(); },
     {"launchAtLogin"}, {{"launchAtLogin", true}},
     {"login item unregister failed: busy", "launch at login true", "launch at login true"}, 0,
     [](SettingsView& v) { EXPECT_TRUE(pillKeys(v)->loginSwitch()->isChecked()); }},
    {"auto stop never", storing("autoStopMinutes", 5), [](SettingsView& v) { tapChip(pillKeys(v)->autoStop(), 0); },
     {"autoStopMinutes"}, {{"autoStopMinutes", 0}}, {"auto-stop set to 0 minutes"}, 0},
    {"auto stop outside the chips selects none", storing("autoStopMinutes", 7),
     [](SettingsView& v) {
         EXPECT_EQ(pillKeys(v)->autoStop()->picker()->selectedIndex(), -1);
         tapChip(pillKeys(v)->autoStop(), 2);
     },
     {"autoStopMinutes"}, {{"autoStopMinutes", 5}}, {"auto-stop set to 5 minutes"}, 0},
    {"pill surface", nullptr, [](SettingsView& v) { tapChip(pillKeys(v)->surface(), 1); },
     {"hudMaterial"}, {{"hudMaterial", "glass"}}, {"hud material changed to glass"}, 1},
    {"outline chip", nullptr, [](SettingsView& v) { pillKeys(v)->outline()->picker()->chip(2)->click(); },
     {"pillOutline"}, {{"pillOutline", "black"}}, {"pill outline black"}, 1},
    {"outline field", storing("pillOutline", "#00ff88"),
     [](SettingsView& v) {
         type(pillKeys(v)->outline()->field(), "#12"); // no colour yet: nothing is stored
         v.state().settle();
         type(pillKeys(v)->outline()->field(), "#123");
     },
     {"pillOutline"}, {{"pillOutline", "#123"}}, {"pill outline #123"}, 1},
    {"theme", nullptr, [](SettingsView& v) { tapChip(pillKeys(v)->theme(), 1); },
     {"theme"}, {{"theme", "business"}}, {"theme changed to business"}, 1,
     [](SettingsView&) { EXPECT_EQ(Neon::palette(), Palette::business); }},
    {"feedback key recorded", nullptr, recordCtrlAltSpace,
     {"customFeedbackKey"}, {}, {"feedback key Ctrl+Alt+Space"}, 1,
     [](SettingsView& v) {
         EXPECT_EQ(Prefs::binding("customFeedbackKey"), ctrlAltSpace);
         EXPECT_EQ(pillKeys(v)->feedbackKey()->statusText(), "CUSTOM");
     }},
    {"feedback key recorded again", [](test::CardsTest&) { Prefs::setBinding(ctrlAltSpace, "customFeedbackKey"); },
     recordCtrlAltSpace, {}, {}, {"feedback key Ctrl+Alt+Space"}, 0}, // the same key: nothing to store
    {"feedback key cleared", [](test::CardsTest&) { Prefs::setBinding(ctrlAltSpace, "customFeedbackKey"); },
     [](SettingsView& v) { pillKeys(v)->feedbackKey()->recorder()->clearButton()->click(); },
     {"customFeedbackKey"}, {{"customFeedbackKey", nullptr}}, {"feedback key cleared"}, 1,
     [](SettingsView& v) { EXPECT_EQ(pillKeys(v)->feedbackKey()->statusText(), "NOT SET"); }},
    {"escape switch", nullptr, [](SettingsView& v) { pillKeys(v)->escapeSwitch()->click(); },
     {"swallowEscapeWhileDictating"}, {{"swallowEscapeWhileDictating", false}}, {"swallow escape false"}, 0},
    {"text size", nullptr, [](SettingsView& v) { tapChip(windowCard(v)->sizes(), 3); },
     {"windowTextSize"}, {{"windowTextSize", "extraLarge"}}, {"text size changed to extraLarge"}, 0,
     [](SettingsView& v) {
         EXPECT_EQ(Type::scale(), 1.55);
         EXPECT_EQ(v.card("display")->summary(), "EXTRA LARGE");
     }},
    {"text size already selected", nullptr, [](SettingsView& v) { tapChip(windowCard(v)->sizes(), 1); },
     {}, {}, {}, 0},
    {"insert menu", nullptr, [](SettingsView& v) { pickMenu(insertCard(v)->modes(), "Only copy to the clipboard"); },
     {"insertMode"}, {{"insertMode", "copyOnly"}}, {"insert mode changed to copyOnly"}, 0,
     [](SettingsView& v) { EXPECT_EQ(v.card("insert")->summary(), "ONLY COPY TO THE CLIPBOARD"); }},
    {"insert menu already selected", nullptr,
     [](SettingsView& v) { pickMenu(insertCard(v)->modes(), "Paste into the front app"); },
     {}, {}, {}, 0},
    {"clipboard switch", nullptr, [](SettingsView& v) { insertCard(v)->restoreSwitch()->click(); },
     {"restoreClipboard"}, {{"restoreClipboard", false}}, {}, 0},
    {"rewrite browser pick", storing("rewriteEngine", "server-rewrite"), pickRulesOnly,
     {"rewriteEngine"}, {{"rewriteEngine", "rules-only"}}, {"rewrite engine selected: rules-only"}, 0,
     [](SettingsView& v) { EXPECT_EQ(v.state().rewriteEngine(), "rules-only"); }},
    {"rewrite browser pick of the chosen row", nullptr, pickRulesOnly,
     {"rewriteEngine"}, {{"rewriteEngine", "rules-only"}}, {"rewrite engine selected: rules-only"}, 0},
    {"deadline", nullptr, [](SettingsView& v) { pickMenu(rewrite(v)->deadline(), "1.5 s"); },
     {"rewriteBudgetMS"}, {{"rewriteBudgetMS", 1500}}, {}, 0},
    {"deadline already selected", nullptr, [](SettingsView& v) { pickMenu(rewrite(v)->deadline(), "400 ms"); },
     {}, {}, {}, 0},
    {"deadline outside the menu", storing("rewriteBudgetMS", 1000),
     [](SettingsView& v) {
         EXPECT_EQ(rewrite(v)->deadline()->titles(),
                   (std::vector<std::string>{"200 ms", "400 ms", "800 ms", "1.5 s", "1000 ms"}));
         EXPECT_EQ(rewrite(v)->deadline()->currentText(), "1000 ms");
         pickMenu(rewrite(v)->deadline(), "1000 ms"); // the value it holds: nothing is written
         v.state().settle();
         pickMenu(rewrite(v)->deadline(), "800 ms");
     },
     {"rewriteBudgetMS"}, {{"rewriteBudgetMS", 800}}, {}, 0,
     [](SettingsView& v) { EXPECT_EQ(rewrite(v)->deadline()->count(), 4); }},
    {"filler switch", nullptr, [](SettingsView& v) { rewrite(v)->toggle(0)->click(); },
     {"stripFillers"}, {{"stripFillers", false}}, {}, 0},
    {"spoken punctuation switch", nullptr, [](SettingsView& v) { rewrite(v)->toggle(1)->click(); },
     {"spokenPunctuation"}, {{"spokenPunctuation", true}}, {}, 0},
    {"capitals switch", nullptr, [](SettingsView& v) { rewrite(v)->toggle(2)->click(); },
     {"autoCapitalize"}, {{"autoCapitalize", false}}, {}, 0},
    {"period switch", nullptr, [](SettingsView& v) { rewrite(v)->toggle(3)->click(); },
     {"trailingPeriod"}, {{"trailingPeriod", true}}, {}, 0},
    {"retention", nullptr, [](SettingsView& v) { pickMenu(storedCard(v)->retention(), "30 days"); },
     {"historyRetentionDays"}, {{"historyRetentionDays", 30}}, {"history retention set to 30 days"}, 0,
     [](SettingsView& v) { EXPECT_EQ(v.card("history")->summary(), "30 DAYS"); }},
    {"retention already selected", nullptr, [](SettingsView& v) { pickMenu(storedCard(v)->retention(), "Keep forever"); },
     {}, {}, {}, 0},
    {"retention outside the menu", storing("historyRetentionDays", 14),
     [](SettingsView& v) {
         EXPECT_EQ(storedCard(v)->retention()->currentText(), "14 days");
         pickMenu(storedCard(v)->retention(), "90 days");
     },
     {"historyRetentionDays"}, {{"historyRetentionDays", 90}}, {"history retention set to 90 days"}, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Controls, CardReactionsTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
