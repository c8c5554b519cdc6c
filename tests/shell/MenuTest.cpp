#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "dictation/AppFocus.h"
#include "foundations/History.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "settings/SettingsHooks.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "shell/MainMenu.h"
#include "shell/QtMenu.h"

using namespace orvane;

namespace {

constexpr std::uint64_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000;

std::string repeat(std::string_view piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

struct TitleCase {
    const char* name;
    std::string text;
    std::string title;
};

class MenuTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(MenuTitleTest, OneLineOfAtMostFiftyFourCharacters)
{
    test::TestPlatform platform;
    const std::string title = AppDelegate::menuTitle(GetParam().text);
    EXPECT_EQ(title, GetParam().title);
    EXPECT_LE(platform::Text::length(title), 54u);
}

const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character of three people
const std::string kAccented = "e\u0301";                                  // e + combining acute: one character

INSTANTIATE_TEST_SUITE_P(
    Table, MenuTitleTest,
    ::testing::Values(TitleCase{"FiftyFourKept", repeat("a", 54), repeat("a", 54)},
                      TitleCase{"FiftyFiveCut", repeat("a", 55), repeat("a", 53) + "\u2026"},
                      TitleCase{"EmojiCountAsOneEach", repeat(kFamily, 54), repeat(kFamily, 54)},
                      TitleCase{"EmojiCutAtACharacter", repeat(kFamily, 55), repeat(kFamily, 53) + "\u2026"},
                      TitleCase{"CombiningMarksStayWithTheirLetter", repeat(kAccented, 55),
                                repeat(kAccented, 53) + "\u2026"},
                      TitleCase{"WhitespaceCollapsedAndTrimmed", "  one\n\ttwo \r\n three  \n", "one two three"},
                      TitleCase{"CollapsingBringsItUnderTheLimit", repeat("a ", 27) + "\n\n\n", repeat("a ", 26) + "a"},
                      TitleCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class MenuTest : public ::testing::Test, public test::ShellFixture {
protected:
    const MenuItem* find(const Menu& menu, std::string_view title)
    {
        for (const auto& item : menu)
            if (item.title == title)
                return &item;
        return nullptr;
    }
};

TEST_F(MenuTest, StatusMenuWithoutHistoryHasItsFixedItems)
{
    AppDelegate& app = makeDelegate();
    const Menu menu = app.rebuild();
    std::vector<std::string> titles;
    for (const auto& item : menu)
        titles.push_back(item.separator ? "---" : item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Paste Last Dictation", "---", "Settings\u2026", "Send Feedback\u2026",
                                                "---", "Quit Orvane"}));
    EXPECT_EQ(menu[2].action, "openSettings:");
    EXPECT_EQ(menu[2].key, ",");
    EXPECT_EQ(menu[2].modifierMask, kCommand);
    EXPECT_EQ(menu[3].action, "openFeedback");
    EXPECT_EQ(menu[3].key, "");
    EXPECT_EQ(menu[5].action, "terminate:");
    EXPECT_EQ(menu[5].key, "q");
    EXPECT_EQ(menu[5].modifierMask, kCommand);
}

TEST_F(MenuTest, RecentDictationsShowTheSixNewestWithTheirFullText)
{
    for (int i = 1; i <= 7; ++i)
        History::append("dictation number " + std::to_string(i) + "\nwith a second line", 1, 0.1, "apple-on-device");
    AppDelegate& app = makeDelegate();
    const Menu menu = app.rebuild();
    const MenuItem* recent = find(menu, "Recent Dictations");
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent, &menu[1]);
    EXPECT_TRUE(recent->action.empty());
    ASSERT_EQ(recent->submenu.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const MenuItem& entry = recent->submenu[static_cast<std::size_t>(i)];
        const std::string n = std::to_string(7 - i);
        EXPECT_EQ(entry.tag, i);
        EXPECT_EQ(entry.title, "dictation number " + n + " with a second line");
        EXPECT_EQ(entry.representedText, "dictation number " + n + "\nwith a second line");
        EXPECT_EQ(entry.action, "pasteRecent:");
    }
}

struct PasteKeyCase {
    PasteShortcut shortcut;
    std::string key;
    std::uint64_t mask;
    std::string chord;
};

class PasteKeyTest : public MenuTest, public ::testing::WithParamInterface<PasteKeyCase> {};

TEST_P(PasteKeyTest, PasteLastFollowsThePasteShortcut)
{
    PasteShortcutStore::setCurrent(GetParam().shortcut);
    const MenuItem item = makeDelegate().rebuild().front();
    EXPECT_EQ(item.title, "Paste Last Dictation");
    EXPECT_EQ(item.action, "pasteLastDictation");
    EXPECT_EQ(item.key, GetParam().key);
    EXPECT_EQ(item.modifierMask, GetParam().mask);
    EXPECT_EQ(item.desktopChord, GetParam().chord);
}

INSTANTIATE_TEST_SUITE_P(Table, PasteKeyTest,
                         ::testing::Values(PasteKeyCase{PasteShortcut::controlCommandV, "v", 0x140000, "Ctrl+Super+V"},
                                           PasteKeyCase{PasteShortcut::controlOptionV, "v", 0xC0000, "Ctrl+Alt+V"},
                                           PasteKeyCase{PasteShortcut::commandShiftV, "v", 0x120000, "Shift+Super+V"},
                                           PasteKeyCase{PasteShortcut::disabled, "", 0, ""}));

struct ToolTipCase {
    const char* mode;
    Trigger trigger;
    std::string text;
};

class ToolTipTest : public MenuTest, public ::testing::WithParamInterface<ToolTipCase> {};

TEST_P(ToolTipTest, SaysTapOrHoldAndTheTrigger)
{
    platform::defaults().setString("triggerMode", GetParam().mode);
    TriggerStore::setCurrent(GetParam().trigger);
    EXPECT_EQ(AppDelegate::toolTip(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolTipTest,
    ::testing::Values(ToolTipCase{"toggle", Trigger::rightOption, "Orvane \u2014 tap Right Alt to dictate"},
                      ToolTipCase{"hold", Trigger::rightCommand, "Orvane \u2014 hold Right Super to dictate"},
                      ToolTipCase{"automatic", Trigger::fnGlobe, "Orvane \u2014 hold Fn / Globe to dictate"},
                      ToolTipCase{"nonsense", Trigger::rightControl, "Orvane \u2014 tap Right Ctrl to dictate"}));

TEST_F(MenuTest, KeyAndLookChangesRefreshTooltipAndMenuWithoutOpeningIt)
{
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    ASSERT_EQ(statusItems.size(), 1u);
    test::RecordingStatusItem& item = *statusItems[0];
    const auto menusBefore = item.menus.size();

    PasteShortcutStore::setCurrent(PasteShortcut::disabled);
    TriggerStore::setCurrent(Trigger::rightControl);

    EXPECT_EQ(item.toolTips.back(), "Orvane \u2014 tap Right Ctrl to dictate");
    EXPECT_EQ(item.menus.size(), menusBefore + 2);
    EXPECT_EQ(item.menus.back().front().key, "");
}

TEST_F(MenuTest, StatusItemWithoutButtonStillGetsItsMenu)
{
    auto env = environment();
    test::RecordingStatusItem* buttonless = nullptr;
    env.makeStatusItem = [&]() -> std::unique_ptr<StatusItem> {
        auto item = std::make_unique<test::RecordingStatusItem>(false);
        buttonless = item.get();
        return item;
    };
    makeDelegate(std::move(env)).applicationDidFinishLaunching();
    ASSERT_NE(buttonless, nullptr);
    EXPECT_TRUE(buttonless->toolTips.empty());
    EXPECT_EQ(buttonless->menus.size(), 1u);
    TriggerStore::setCurrent(Trigger::rightCommand);
    EXPECT_TRUE(buttonless->toolTips.empty());
    EXPECT_EQ(buttonless->menus.size(), 2u);
}

TEST_F(MenuTest, PasteRecentStampsTheShortcutTimeAndInsertsTheFullTextIntoTheFrontApp)
{
    History::append("first line\n\tand more", 1, 0.1, "apple-on-device");
    platform.workspace().front = platform::RunningApplication{900, "gedit", "Gedit"};
    AppDelegate& app = makeDelegate();
    const Menu menu = app.rebuild();
    const MenuItem& entry = menu[1].submenu.at(0);
    platform.clock().advance(12.5);

    app.perform(entry);

    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0].first, "first line\n\tand more");
    ASSERT_TRUE(inserted[0].second);
    EXPECT_EQ(inserted[0].second->pid, 900);
    EXPECT_EQ(app.dictation()->lastShortcutAt, platform.clock().now());

    MenuItem noText = entry;
    noText.representedText.reset();
    app.perform(noText);
    EXPECT_EQ(inserted.size(), 1u);
}

TEST(MainMenuTest, ApplicationAndEditMenusWithTheirKeys)
{
    const Menu menu = MainMenu::model();
    ASSERT_EQ(menu.size(), 2u);
    struct Row {
        std::string title, action, key;
        std::uint64_t mask;
    };
    auto rows = [](const MenuItem& top) {
        std::vector<Row> out;
        for (const auto& item : top.submenu)
            out.push_back(item.separator ? Row{"---", "", "", 0}
                                         : Row{item.title, item.action, item.key, item.modifierMask});
        return out;
    };
    const std::vector<Row> app = {
        {"About Orvane", "orderFrontStandardAboutPanel:", "", 0},
        {"Check for Updates\u2026", "checkForUpdates:", "", 0},
        {"---", "", "", 0},
        {"Settings\u2026", "openSettings:", ",", kCommand},
        {"---", "", "", 0},
        {"Hide Orvane", "hide:", "h", kCommand},
        {"Quit Orvane", "terminate:", "q", kCommand},
    };
    const std::vector<Row> edit = {
        {"Undo", "undo:", "z", kCommand},
        {"Redo", "redo:", "z", kShift | kCommand},
        {"---", "", "", 0},
        {"Cut", "cut:", "x", kCommand},
        {"Copy", "copy:", "c", kCommand},
        {"Paste", "paste:", "v", kCommand},
        {"Select All", "selectAll:", "a", kCommand},
    };
    auto same = [](const std::vector<Row>& a, const std::vector<Row>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].title != b[i].title || a[i].action != b[i].action || a[i].key != b[i].key ||
                a[i].mask != b[i].mask)
                return false;
        return true;
    };
    EXPECT_TRUE(menu[0].title.empty());
    EXPECT_TRUE(same(rows(menu[0]), app));
    EXPECT_TRUE(menu[1].title.empty());
    EXPECT_EQ(menu[1].submenuTitle, "Edit");
    EXPECT_TRUE(same(rows(menu[1]), edit));
}

// The Qt side: the menu the tray shows, built from the model.
class QtMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "shell_menu_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

TEST_F(QtMenuTest, DictatedTextIsShownLiterallyAndChoosingAnItemHandsItBack)
{
    MenuItem recent;
    recent.title = "Tom & Jerry &amp; co";
    recent.action = "pasteRecent:";
    recent.representedText = "Tom & Jerry &amp; co";
    MenuItem parent;
    parent.title = "Recent Dictations";
    parent.submenu = {recent};
    MenuItem quit;
    quit.title = "Quit Orvane";
    quit.action = "terminate:";
    quit.key = "q";
    quit.modifierMask = kCommand;

    QMenu menu;
    std::vector<MenuItem> chosen;
    QtMenu::fill(menu, {parent, MenuItem::makeSeparator(), quit}, [&](const MenuItem& m) { chosen.push_back(m); });
    // Filling again replaces the items instead of adding to them.
    QtMenu::fill(menu, {parent, MenuItem::makeSeparator(), quit}, [&](const MenuItem& m) { chosen.push_back(m); });

    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    ASSERT_NE(actions[0]->menu(), nullptr);
    QAction* recentAction = actions[0]->menu()->actions().at(0);
    EXPECT_EQ(recentAction->text(), QStringLiteral("Tom && Jerry &&amp; co"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    recentAction->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].representedText, "Tom & Jerry &amp; co");
}

// Paste Last Dictation shows the chord the key tap answers anywhere on the desktop by its desktop name,
// in the menu's shortcut column, and is no shortcut of the menu; the application's own keys stay Qt's.
class QtPasteKeyTest : public QtMenuTest, public test::ShellFixture {};

// Opening the two windows from the status menu (the settings window is a real window).
class OpeningTest : public QtMenuTest, public test::ShellFixture {};

TEST_F(OpeningTest, SettingsAndFeedbackSampleTheFrontAppBeforeOpening)
{
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    int notices = 0;
    auto observation = platform::notifications().observe(AppFocus::activationNotification, [&] { ++notices; });
    app.openSettings();
    app.openFeedback();
    EXPECT_EQ(notices, 2);
    ASSERT_NE(SettingsWindow::view(), nullptr);
    EXPECT_TRUE(SettingsWindow::view()->isVisible());
    SettingsWindow::discard();
    EXPECT_FALSE(logged("settings window not available yet"));
    EXPECT_TRUE(logged("feedback window not available yet"));

    // The window's login switch reaches the login item through the hook the launch set.
    EXPECT_TRUE(SettingsHooks::setLoginItem(true));
    EXPECT_EQ(platform.loginService().calls, (std::vector<std::string>{"register"}));
    SettingsHooks::setLoginItemHook(nullptr);
}

TEST_F(QtPasteKeyTest, PasteLastShowsTheDesktopChordOfThePasteShortcut)
{
    const std::vector<std::pair<PasteShortcut, QString>> cases = {
        {PasteShortcut::controlCommandV, QStringLiteral("Paste Last Dictation\tCtrl+Super+V")},
        {PasteShortcut::controlOptionV, QStringLiteral("Paste Last Dictation\tCtrl+Alt+V")},
        {PasteShortcut::commandShiftV, QStringLiteral("Paste Last Dictation\tShift+Super+V")},
        {PasteShortcut::disabled, QStringLiteral("Paste Last Dictation")},
    };
    AppDelegate& app = makeDelegate();
    for (const auto& [shortcut, text] : cases) {
        PasteShortcutStore::setCurrent(shortcut);
        QMenu menu;
        QtMenu::fill(menu, app.rebuild(), [](const MenuItem&) {});
        ASSERT_FALSE(menu.actions().isEmpty());
        EXPECT_EQ(menu.actions().front()->text(), text);
        EXPECT_TRUE(menu.actions().front()->shortcut().isEmpty()) << static_cast<int>(shortcut);
        EXPECT_EQ(menu.actions().back()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
}

struct KeyCase {
    std::string key;
    std::uint64_t mask;
    QKeySequence sequence;
};

TEST_F(QtMenuTest, KeyEquivalentsUseQtsConventionForCommandControlAndOption)
{
    const std::vector<KeyCase> cases = {
        {"v", kControl | kCommand, QKeySequence(Qt::META | Qt::CTRL | Qt::Key_V)},
        {"v", kControl | kOption, QKeySequence(Qt::META | Qt::ALT | Qt::Key_V)},
        {"v", kShift | kCommand, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_V)},
        {",", kCommand, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"", 0, QKeySequence()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtMenu::keySequence(c.key, c.mask), c.sequence) << c.key << " " << c.mask;
}

} // namespace
