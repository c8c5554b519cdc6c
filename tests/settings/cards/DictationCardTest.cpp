// The dictation card: what each of its chips and recorders stores, announces and logs, and what its rows
// show; and the card in the settings window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QVBoxLayout>

#include "KeyEvents.h"
#include "SettingsFixture.h"
#include "foundations/Trigger.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/PickRow.h"
#include "settings/cards/DictationCard.h"
#include "settings/controls/ChipLabel.h"
#include "settings/controls/ChoiceRow.h"
#include "settings/keys/KeyChip.h"

using namespace orvane;
using namespace orvane::test;
using platform::KeyFlag::command;
using platform::KeyFlag::control;
using platform::KeyFlag::option;

namespace {

using Lines = std::vector<std::string>;

// The card's rows on a state of their own, outside the window: the card's reactions installed, the rows in
// a window of their own.
class DictationCardTest : public SettingsTest {
protected:
    ~DictationCardTest() override { host.reset(); }

    void open()
    {
        state = std::make_unique<SettingsState>();
        state->readStored();
        DictationCard::reactions(*state);
        content = DictationCard::content(*state);
        host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        for (QWidget* view : content.views)
            column->addWidget(view);
        host->show();
        activeWindowFocus();
    }
    void activeWindowFocus()
    {
        host->activateWindow();
        QCoreApplication::processEvents();
    }
    TriggerChoiceRow& triggerRow() const { return *dynamic_cast<TriggerChoiceRow*>(content.views[0]); }
    PickRow& modeRow() const { return *dynamic_cast<PickRow*>(content.views[1]); }
    PickRow& cancelRow() const { return *dynamic_cast<PickRow*>(content.views[2]); }
    PasteChoiceRow& pasteRow() const { return *dynamic_cast<PasteChoiceRow*>(content.views[3]); }

    // One user action: what it stored comes through the reactions, then the card shows the state again.
    void act(const std::function<void()>& action)
    {
        action();
        platform.loop().runUntilIdle();
        content.evaluate({});
    }

    std::unique_ptr<SettingsState> state;
    CardContent content;
    std::unique_ptr<QWidget> host;
    Lines posted;
    platform::NotificationCenter::Observation changed =
        platform::notifications().observe(TriggerStore::changed, [this] { posted.push_back("changed"); });
    platform::NotificationCenter::Observation cancelChanged =
        platform::notifications().observe(orvaneCancelKeyChanged, [this] { posted.push_back("cancel"); });
};

TEST_F(DictationCardTest, EachChoiceIsStoredAnnouncedAndLoggedOnce)
{
    const KeyBinding recorded(49, control | option);
    struct Case {
        const char* name;
        std::function<void(platform::Defaults&)> stored; // before the window opens
        std::function<void()> action;
        std::map<std::string, std::string> strings; // the stored strings afterwards
        std::map<std::string, bool> bindings;       // whether each recorded key is stored afterwards
        Lines notifications;
        Lines lines;
    };
    const auto tap = [](ChipPicker* picker, int index) { picker->chip(index)->click(); };
    const auto withTriggerKey = [recorded](platform::Defaults&) { Prefs::setBinding(recorded, "customTriggerKey"); };
    const Case cases[] = {
        {.name = "a built-in trigger",
         .stored = nullptr,
         .action = [&] { tap(triggerRow().builtIn(), 1); },
         .strings = {{"trigger", "rightCommand"}},
         .bindings = {},
         .notifications = {"changed"},
         .lines = {"trigger changed to rightCommand"}},
        {.name = "the selected trigger again",
         .stored = nullptr,
         .action = [&] { tap(triggerRow().builtIn(), 0); },
         .strings = {},
         .bindings = {},
         .notifications = {},
         .lines = {}},
        {.name = "another trigger while a key is recorded",
         .stored = withTriggerKey,
         .action = [&] { tap(triggerRow().builtIn(), 2); },
         .strings = {{"trigger", "rightControl"}},
         .bindings = {{"customTriggerKey", false}},
         .notifications = {"changed", "changed"},
         .lines = {"trigger changed to rightControl", "custom trigger cleared"}},
        {.name = "the stored trigger while a key is recorded",
         .stored = withTriggerKey,
         .action = [&] { tap(triggerRow().builtIn(), 0); },
         .strings = {},
         .bindings = {{"customTriggerKey", false}},
         .notifications = {"changed"},
         .lines = {"custom trigger cleared"}},
        {.name = "a trigger key recorded",
         .stored = nullptr,
         .action =
             [&] {
                 triggerRow().customChip()->tap();
                 pressKey(host.get(), keys::space, x11state::control | x11state::mod1);
             },
         .strings = {},
         .bindings = {{"customTriggerKey", true}},
         .notifications = {"changed"},
         .lines = {"custom trigger Ctrl+Alt+Space"}},
        {.name = "Hands-free",
         .stored = nullptr,
         .action = [&] { tap(modeRow().picker(), 2); },
         .strings = {{"triggerMode", "automatic"}},
         .bindings = {},
         .notifications = {"changed"},
         .lines = {"trigger mode changed to automatic"}},
        {.name = "the selected mode again",
         .stored = nullptr,
         .action = [&] { tap(modeRow().picker(), 0); },
         .strings = {},
         .bindings = {},
         .notifications = {},
         .lines = {}},
        {.name = "Ctrl+/",
         .stored = nullptr,
         .action = [&] { tap(cancelRow().picker(), 2); },
         .strings = {{"cancelKey", "controlSlash"}},
         .bindings = {},
         .notifications = {"changed", "cancel"},
         .lines = {"cancel key changed to controlSlash"}},
        {.name = "Off",
         .stored = nullptr,
         .action = [&] { tap(pasteRow().builtIn(), 3); },
         .strings = {{"pasteShortcut", "disabled"}},
         .bindings = {},
         .notifications = {"changed"},
         .lines = {"paste-last shortcut changed to disabled"}},
        {.name = "a paste key recorded",
         .stored = nullptr,
         .action =
             [&] {
                 pasteRow().customChip()->tap();
                 pressKey(host.get(), keys::f5, x11state::mod4);
             },
         .strings = {},
         .bindings = {{"customPasteKey", true}},
         .notifications = {"changed"},
         .lines = {"custom paste key Super+F5"}},
        {.name = "a paste key cleared by its chip",
         .stored = [recorded](platform::Defaults&) { Prefs::setBinding(recorded, "customPasteKey"); },
         .action = [&] { pasteRow().customChip()->tap(); },
         .strings = {},
         .bindings = {{"customPasteKey", false}},
         .notifications = {"changed"},
         .lines = {"custom paste key cleared"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.services().defaults = platform::makeMemoryDefaults(); // empty preferences for each case
        platform.apply();
        if (c.stored)
            c.stored(platform::defaults());
        open();
        posted.clear();
        LogSince log(c.name);
        act(c.action);

        for (const auto& [key, value] : c.strings)
            EXPECT_EQ(platform::defaults().string(key).value_or("<none>"), value) << key;
        for (const char* key : {"trigger", "triggerMode", "cancelKey", "pasteShortcut"}) {
            if (!c.strings.count(key)) {
                EXPECT_EQ(platform::defaults().string(key), std::nullopt) << key << " written";
            }
        }
        for (const auto& [key, present] : c.bindings)
            EXPECT_EQ(Prefs::binding(key).has_value(), present) << key;
        EXPECT_EQ(posted, c.notifications);
        EXPECT_EQ(log.lines(), c.lines);
        host.reset();
    }
}

TEST_F(DictationCardTest, ARecordedKeyTakesPrecedenceAndTheBuiltInChoiceComesBackWhenItIsCleared)
{
    open();
    TriggerChoiceRow& row = triggerRow();
    EXPECT_EQ(row.builtIn()->selectedIndex(), 0);
    std::vector<std::string> titles;
    for (const auto& item : row.builtIn()->items())
        titles.push_back(item.title + (item.symbol ? *item.symbol : ""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Right Alt", "Right Super", "Right Ctrl", "Fn / Globe"}));
    titles.clear();
    for (const auto& item : pasteRow().builtIn()->items())
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Ctrl+Super+V", "Ctrl+Alt+V", "Shift+Super+V", "Off"}));
    titles.clear();
    for (ChipPicker* picker : {modeRow().picker(), cancelRow().picker()})
        for (const auto& item : picker->items())
            titles.push_back(item.title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Press to start / stop", "Hold", "Hands-free", "Esc", "Ctrl+.", "Ctrl+/"}));

    act([&] { row.builtIn()->chip(1)->click(); });
    act([&] {
        row.customChip()->tap();
        pressKey(host.get(), keys::a, x11state::mod4);
    });
    EXPECT_EQ(state->trigger(), Trigger::rightCommand);
    EXPECT_EQ(row.builtIn()->selectedIndex(), -1);
    EXPECT_TRUE(row.customChip()->label()->isSelected());
    EXPECT_EQ(row.customChip()->title(), "Super+A");

    // One tap on the custom chip clears the key; the earlier built-in choice is selected again, unwritten.
    LogSince log("cleared");
    act([&] { row.customChip()->tap(); });
    EXPECT_EQ(row.builtIn()->selectedIndex(), 1);
    EXPECT_FALSE(row.customChip()->label()->isSelected());
    EXPECT_EQ(log.lines(), Lines{"custom trigger cleared"});

    // Tapping the custom chip while it waits cancels the capture.
    act([&] { row.customChip()->tap(); });
    EXPECT_TRUE(row.customChip()->capturing());
    EXPECT_TRUE(row.customChip()->label()->isSelected());
    EXPECT_EQ(row.builtIn()->selectedIndex(), 1) << "the built-in choice stays while the chip waits";
    act([&] { row.customChip()->tap(); });
    EXPECT_FALSE(row.customChip()->capturing());
    EXPECT_EQ(state->customTrigger(), std::nullopt);
}

TEST_F(DictationCardTest, FnGlobeIsOfferedAsUnavailableAndAStoredChoiceOfItCanBeLeft)
{
    platform::defaults().setString("trigger", "fnGlobe");
    open();
    QAbstractButton* fn = triggerRow().builtIn()->chip(3);
    EXPECT_FALSE(fn->isEnabled());
    EXPECT_EQ(fn->toolTip().toStdString(), TriggerChoiceRow::unavailableTip);
    EXPECT_TRUE(triggerRow().builtIn()->chip(0)->isEnabled());
    EXPECT_EQ(triggerRow().builtIn()->selectedIndex(), 3);
    act([&] { triggerRow().builtIn()->chip(0)->click(); });
    EXPECT_EQ(platform::defaults().string("trigger"), "rightOption");
    act([&] { fn->click(); });
    EXPECT_EQ(state->trigger(), Trigger::rightOption) << "a disabled chip takes no tap";
}

// The card in the settings window: the first card, its summary naming the built-in trigger also while a
// recorded trigger key is set.
TEST_F(SettingsTest, TheDictationCardKeepsTheBuiltInTriggerAsItsSummary)
{
    SettingsView& view = open();
    CyberCard* card = view.card("dictation");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->summary(), "RIGHT ALT");
    card->header()->click();
    finishAnimations(view);
    settle();
    auto* row = dynamic_cast<TriggerChoiceRow*>(card->findChild<QWidget*>(QStringLiteral("trigger")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->customChip()->title(), "Record…");
    row->customChip()->label()->button()->click();
    SettingsWindow::view()->window()->activateWindow();
    QCoreApplication::processEvents();
    pressKey(view.window(), keys::space, x11state::control | x11state::mod1);
    settle();
    EXPECT_EQ(Prefs::binding("customTriggerKey"), KeyBinding(49, control | option));
    EXPECT_EQ(card->summary(), "RIGHT ALT");
    EXPECT_EQ(row->customChip()->label()->title(), "Ctrl+Alt+Space");
}

} // namespace
