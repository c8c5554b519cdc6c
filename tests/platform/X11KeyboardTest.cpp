#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "X11Session.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/x11/X11Platform.h"

namespace orvane::platform {
// Readable failures.
void PrintTo(const KeyEvent& event, std::ostream* out)
{
    static const char* const kTypes[] = {"keyDown", "keyUp", "flagsChanged"};
    *out << kTypes[static_cast<int>(event.type)] << " " << event.keyCode << " flags=0x" << std::hex << event.flags
         << std::dec << (event.isRepeat ? " repeat" : "");
}
} // namespace orvane::platform

namespace orvane {
namespace {

using platform::KeyChord;
using platform::KeyEvent;
namespace KeyFlag = platform::KeyFlag;
using platform::KeyVerdict;
using test::x11::keepPumping;
using test::x11::waitUntil;

int argc = 1;
char arg0[] = "platform_x11_keyboard_test";
char* argv[] = {arg0, nullptr};

constexpr std::int64_t kV = 9;
constexpr std::int64_t kA = 0;
constexpr std::int64_t kRightOption = 61;

// The keys a widget receives, as Qt reports them.
class KeySpy : public QObject {
public:
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool press;
    };
    std::vector<Key> keys;

    bool sawPressOf(int key) const
    {
        return std::any_of(keys.begin(), keys.end(), [&](const Key& k) { return k.press && k.key == key; });
    }
    bool sawAnyOf(int key) const
    {
        return std::any_of(keys.begin(), keys.end(), [&](const Key& k) { return k.key == key; });
    }
    std::optional<Qt::KeyboardModifiers> modifiersOfPress(int key) const
    {
        for (const auto& k : keys) {
            if (k.press && k.key == key)
                return k.modifiers;
        }
        return std::nullopt;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            keys.push_back({key->key(), key->modifiers(), event->type() == QEvent::KeyPress});
        }
        return false;
    }
};

// The real tap, grabs and XTest against Xvfb with openbox, and a focused Qt window with a text field
// in this process standing for the application the user types in. Keys come from xdotool, another X
// client, as a user's keys come from another device.
class X11KeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!test::x11::hasDisplay())
            return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        s_application = new QApplication(argc, argv);
        s_windowManager = new test::x11::WindowManager;
    }
    static void TearDownTestSuite()
    {
        delete s_windowManager;
        s_windowManager = nullptr;
        delete s_application;
        s_application = nullptr;
    }

    void SetUp() override
    {
        if (!test::x11::hasDisplay())
            GTEST_SKIP() << "no X server: this test runs under xvfb-run";
        ASSERT_TRUE(s_windowManager->running()) << "openbox did not start: the x11 tests need the package openbox";
        ASSERT_EQ(::access(kXdotool, X_OK), 0) << "the x11 tests need the package xdotool";

        window = std::make_unique<QWidget>();
        field = new QLineEdit(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(field);
        window->resize(320, 80);
        window->show();
        window->activateWindow();
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && field->hasFocus(); }, pump))
            << "the test window never got the focus";
        field->installEventFilter(&spy);

        keyboard = platform::makeX11Keyboard(platform::makeQtMainLoop());
    }

    void TearDown() override
    {
        if (keyboard)
            keyboard->uninstall();
        keyboard.reset();
        window.reset();
        keepPumping(pump, 0.05);
    }

    static void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

    void xdotool(std::vector<std::string> arguments)
    {
        auto result = m_launcher->run({kXdotool, std::move(arguments), std::nullopt, std::nullopt});
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result.value().exitStatus, 0) << result.value().output;
    }

    // Installs a tap that records every event and answers with `verdict`.
    void installRecorder()
    {
        ASSERT_TRUE(keyboard->install([this](const KeyEvent& event) {
            events.push_back(event);
            return verdict(event);
        }));
    }

    bool heard(const KeyEvent& wanted)
    {
        return waitUntil([&] { return std::find(events.begin(), events.end(), wanted) != events.end(); }, pump);
    }
    // The key's release, whatever modifiers are still held then (xdotool lets go of them first).
    bool heardRelease(std::int64_t keyCode)
    {
        return waitUntil(
            [&] {
                return std::any_of(events.begin(), events.end(), [&](const KeyEvent& e) {
                    return e.type == KeyEvent::Type::keyUp && e.keyCode == keyCode;
                });
            },
            pump);
    }

    std::vector<KeyEvent> eventsOf(std::int64_t keyCode) const
    {
        std::vector<KeyEvent> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const KeyEvent& e) { return e.keyCode == keyCode; });
        return found;
    }

    static constexpr const char* kXdotool = "/usr/bin/xdotool";

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    KeySpy spy;
    std::shared_ptr<platform::Keyboard> keyboard;
    std::vector<KeyEvent> events;
    std::function<KeyVerdict(const KeyEvent&)> verdict = [](const KeyEvent&) { return KeyVerdict::pass; };

private:
    std::shared_ptr<platform::ProcessLauncher> m_launcher = platform::makePosixProcessLauncher();
    static QApplication* s_application;
    static test::x11::WindowManager* s_windowManager;
};
QApplication* X11KeyboardTest::s_application = nullptr;
test::x11::WindowManager* X11KeyboardTest::s_windowManager = nullptr;

TEST_F(X11KeyboardTest, RightOptionReachesTheTapAsAModifierChange)
{
    EXPECT_TRUE(keyboard->isTrusted());
    installRecorder();
    EXPECT_TRUE(keyboard->isInstalled());

    xdotool({"keydown", "Alt_R"});
    ASSERT_TRUE(heard({KeyEvent::Type::flagsChanged, kRightOption, KeyFlag::option, false, true}));
    EXPECT_TRUE(keyboard->isKeyDown(kRightOption));
    EXPECT_EQ(keyboard->modifierFlags(), KeyFlag::option);

    xdotool({"keyup", "Alt_R"});
    ASSERT_TRUE(heard({KeyEvent::Type::flagsChanged, kRightOption, 0, false}));
    EXPECT_FALSE(keyboard->isKeyDown(kRightOption));
    EXPECT_EQ(keyboard->modifierFlags(), 0u);
    EXPECT_EQ(eventsOf(kRightOption).size(), 2u);
}

TEST_F(X11KeyboardTest, EveryModifierKeyIsReportedWithItsBit)
{
    installRecorder();
    const struct {
        const char* keysym;
        std::int64_t keyCode;
        std::uint64_t flag;
    } modifiers[] = {
        {"Super_R", 54, KeyFlag::command},   {"Super_L", 55, KeyFlag::command},   {"Shift_L", 56, KeyFlag::shift},
        {"Alt_L", 58, KeyFlag::option},      {"Control_L", 59, KeyFlag::control}, {"Shift_R", 60, KeyFlag::shift},
        {"Control_R", 62, KeyFlag::control},
    };
    for (const auto& modifier : modifiers) {
        xdotool({"keydown", modifier.keysym});
        EXPECT_TRUE(heard({KeyEvent::Type::flagsChanged, modifier.keyCode, modifier.flag, false, true}))
            << modifier.keysym;
        EXPECT_TRUE(keyboard->isKeyDown(modifier.keyCode)) << modifier.keysym;
        xdotool({"keyup", modifier.keysym});
        EXPECT_TRUE(heard({KeyEvent::Type::flagsChanged, modifier.keyCode, 0, false})) << modifier.keysym;
    }
    // Two keys of one modifier: the bit stays while either is held.
    events.clear();
    xdotool({"keydown", "Alt_L"});
    xdotool({"keydown", "Alt_R"});
    xdotool({"keyup", "Alt_L"});
    xdotool({"keyup", "Alt_R"});
    ASSERT_TRUE(heard({KeyEvent::Type::flagsChanged, kRightOption, 0, false}));
    // (xdotool may send a release more than once.)
    for (const auto& event : std::vector<KeyEvent>(events.begin(), events.end() - 1))
        EXPECT_EQ(event.flags, KeyFlag::option) << ::testing::PrintToString(event);
    EXPECT_EQ(events.back(), (KeyEvent{KeyEvent::Type::flagsChanged, kRightOption, 0, false}));
}

// Keys that were not declared swallowable reach the application whatever the verdict says.
TEST_F(X11KeyboardTest, OtherKeysAreHeardWithoutTakingThemFromTheApplication)
{
    verdict = [](const KeyEvent&) { return KeyVerdict::swallow; };
    installRecorder();

    xdotool({"key", "shift+a"});
    ASSERT_TRUE(heardRelease(kA));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], (KeyEvent{KeyEvent::Type::flagsChanged, 56, KeyFlag::shift, false, true}));
    EXPECT_EQ(events[1], (KeyEvent{KeyEvent::Type::keyDown, kA, KeyFlag::shift, false}));
    EXPECT_TRUE(waitUntil([&] { return field->text() == "A"; }, pump)) << field->text().toStdString();

    keyboard->uninstall();
    EXPECT_FALSE(keyboard->isInstalled());
    events.clear();
    xdotool({"key", "a"});
    EXPECT_TRUE(waitUntil([&] { return field->text() == "Aa"; }, pump));
    EXPECT_TRUE(events.empty()) << "no tap, no callback";
}

TEST_F(X11KeyboardTest, ASwallowableChordObeysTheVerdict)
{
    bool swallow = true;
    verdict = [&](const KeyEvent& event) {
        return event.type == KeyEvent::Type::keyDown && event.keyCode == kV && swallow ? KeyVerdict::swallow
                                                                                       : KeyVerdict::pass;
    };
    installRecorder();
    const KeyChord chord{kV, KeyFlag::control | KeyFlag::option};
    EXPECT_EQ(keyboard->setSwallowable({chord}), std::vector<KeyChord>{});

    // Swallowed: the callback hears the chord and its release, the focused window neither.
    xdotool({"key", "ctrl+alt+v"});
    ASSERT_TRUE(heard({KeyEvent::Type::keyDown, kV, KeyFlag::control | KeyFlag::option, false}));
    ASSERT_TRUE(heardRelease(kV));
    EXPECT_EQ(eventsOf(kV).size(), 2u);
    EXPECT_TRUE(heard({KeyEvent::Type::flagsChanged, 59, KeyFlag::option, false})) << "the modifiers' release";
    keepPumping(pump, 0.2);
    EXPECT_FALSE(spy.sawAnyOf(Qt::Key_V));

    // Passed on: the window gets the very same chord.
    swallow = false;
    events.clear();
    xdotool({"key", "ctrl+alt+v"});
    ASSERT_TRUE(heard({KeyEvent::Type::keyDown, kV, KeyFlag::control | KeyFlag::option, false}));
    ASSERT_TRUE(waitUntil([&] { return spy.sawPressOf(Qt::Key_V); }, pump));
    EXPECT_EQ(spy.modifiersOfPress(Qt::Key_V), Qt::ControlModifier | Qt::AltModifier);

    // Declared no more: the chord is free for other clients again.
    EXPECT_EQ(keyboard->setSwallowable({}), std::vector<KeyChord>{});
    test::x11::Server other;
    EXPECT_TRUE(other.grabKey(chord));
}

// A swallowed chord held down: its auto-repeats are heard as repeats, and the window sees none of them.
TEST_F(X11KeyboardTest, ASwallowedChordHeldDownRepeats)
{
    verdict = [](const KeyEvent& event) { return event.keyCode == kV ? KeyVerdict::swallow : KeyVerdict::pass; };
    installRecorder();
    ASSERT_EQ(keyboard->setSwallowable({{kV, KeyFlag::control | KeyFlag::option}}), std::vector<KeyChord>{});

    xdotool({"keydown", "ctrl+alt+v"});
    EXPECT_TRUE(heard({KeyEvent::Type::keyDown, kV, KeyFlag::control | KeyFlag::option, true}))
        << "no auto-repeat heard within the wait";
    xdotool({"keyup", "v"});
    xdotool({"keyup", "ctrl+alt"});
    ASSERT_TRUE(heardRelease(kV));
    EXPECT_EQ(eventsOf(kV).front(), (KeyEvent{KeyEvent::Type::keyDown, kV, KeyFlag::control | KeyFlag::option, false}));
    keepPumping(pump, 0.1);
    EXPECT_FALSE(spy.sawAnyOf(Qt::Key_V));
}

// A main loop that never answers must not hold the user's keyboard: the chord goes on to the window,
// after a moment, or at once when the tap goes.
TEST_F(X11KeyboardTest, AChordWithoutAVerdictIsPassedOn)
{
    auto silent = std::make_shared<test::ManualMainLoop>(); // never run: no callback, no verdict
    keyboard = platform::makeX11Keyboard(silent);
    ASSERT_TRUE(keyboard->install([](const KeyEvent&) { return KeyVerdict::swallow; }));
    EXPECT_EQ(keyboard->setSwallowable({{kV, KeyFlag::control | KeyFlag::option}}), std::vector<KeyChord>{});

    xdotool({"key", "ctrl+alt+v"});
    EXPECT_TRUE(waitUntil([&] { return spy.sawPressOf(Qt::Key_V); }, pump));

    spy.keys.clear();
    xdotool({"key", "ctrl+alt+v"});
    keyboard->uninstall();
    EXPECT_TRUE(waitUntil([&] { return spy.sawPressOf(Qt::Key_V); }, pump, 0.5));
}

TEST_F(X11KeyboardTest, ChordsThatCannotBeTakenAreReported)
{
    test::x11::Server other;
    const KeyChord heldElsewhere{96, KeyFlag::control}; // F5
    ASSERT_TRUE(other.grabKey(heldElsewhere));
    const KeyChord escape{53, 0};
    const KeyChord fn{63, 0};              // no such key on X11
    const KeyChord badFlags{kV, 0x800000}; // a bit that is not a modifier of ours
    EXPECT_EQ(keyboard->setSwallowable({escape}), std::vector<KeyChord>{escape}) << "no tap installed";

    installRecorder();
    auto failed = keyboard->setSwallowable({heldElsewhere, escape, fn, badFlags});
    const auto byCode = [](const KeyChord& a, const KeyChord& b) {
        return std::pair(a.keyCode, a.modifiers) < std::pair(b.keyCode, b.modifiers);
    };
    std::sort(failed.begin(), failed.end(), byCode);
    EXPECT_EQ(failed, (std::vector<KeyChord>{badFlags, fn, heldElsewhere}));

    // The chord that was taken works; the one held elsewhere is still heard, as every key is.
    verdict = [](const KeyEvent& e) { return e.keyCode == 53 ? KeyVerdict::swallow : KeyVerdict::pass; };
    xdotool({"key", "Escape"});
    ASSERT_TRUE(heard({KeyEvent::Type::keyUp, 53, 0, false}));
    keepPumping(pump, 0.1);
    EXPECT_FALSE(spy.sawAnyOf(Qt::Key_Escape));
}

// The paste arrives as plain Control+V while the user holds the trigger; the trigger is held again
// afterwards, and the tap hears nothing of it all.
TEST_F(X11KeyboardTest, PasteChordPastesIntoTheFocusedFieldWhileAModifierIsHeld)
{
    auto pasteboard = platform::makeQtPasteboard();
    ASSERT_TRUE(pasteboard->setString("dictated text"));
    installRecorder();
    xdotool({"keydown", "Alt_R"});
    ASSERT_TRUE(heard({KeyEvent::Type::flagsChanged, kRightOption, KeyFlag::option, false, true}));
    const std::size_t heardBefore = events.size();

    EXPECT_TRUE(keyboard->pasteChord("", 0.02));
    EXPECT_TRUE(waitUntil([&] { return field->text() == "dictated text"; }, pump)) << field->text().toStdString();
    EXPECT_EQ(spy.modifiersOfPress(Qt::Key_V), Qt::ControlModifier);
    keepPumping(pump, 0.2);
    EXPECT_EQ(events.size(), heardBefore) << "the tap heard the synthetic keys";
    EXPECT_TRUE(keyboard->isKeyDown(kRightOption)) << "the held trigger was not restored";
    EXPECT_FALSE(keyboard->isKeyDown(59)) << "Control stayed down";
    EXPECT_FALSE(keyboard->isKeyDown(kV));

    xdotool({"keyup", "Alt_R"});
    ASSERT_TRUE(heard({KeyEvent::Type::flagsChanged, kRightOption, 0, false}));
}

TEST_F(X11KeyboardTest, TerminalsGetShiftControlV)
{
    for (const char* terminal :
         {"XTerm", "UXTerm", "Gnome-terminal", "konsole", "Xfce4-terminal", "Alacritty", "kitty", "Terminator", "Tilix",
          "URxvt", "st-256color", "foot", "org.wezfurlong.wezterm", "Lxterminal", "mlterm"})
        EXPECT_TRUE(platform::isTerminalWindowClass(terminal)) << terminal;
    for (const char* other : {"", "Firefox", "Gedit", "Code", "libreoffice-writer", "Stacer", "Thunar"})
        EXPECT_FALSE(platform::isTerminalWindowClass(other)) << other;

    installRecorder();
    EXPECT_TRUE(keyboard->pasteChord("XTerm", 0.02));
    ASSERT_TRUE(waitUntil([&] { return spy.sawPressOf(Qt::Key_V); }, pump));
    EXPECT_EQ(spy.modifiersOfPress(Qt::Key_V), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(keyboard->isKeyDown(56));
    EXPECT_FALSE(keyboard->isKeyDown(59));

    for (double gap : {-0.01, 1.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(keyboard->pasteChord("", gap)) << gap;
}

TEST_F(X11KeyboardTest, PostKeyTypesAKeyWithItsModifiers)
{
    installRecorder();
    EXPECT_TRUE(keyboard->postKey(kA, true, KeyFlag::shift));
    EXPECT_TRUE(keyboard->isKeyDown(56));
    EXPECT_TRUE(keyboard->postKey(kA, false, KeyFlag::shift));
    EXPECT_TRUE(waitUntil([&] { return field->text() == "A"; }, pump)) << field->text().toStdString();
    EXPECT_FALSE(keyboard->isKeyDown(56));
    EXPECT_FALSE(keyboard->isKeyDown(kA));
    keepPumping(pump, 0.1);
    EXPECT_TRUE(events.empty()) << "the tap heard its own keys";

    EXPECT_FALSE(keyboard->postKey(63, true, 0)) << "Fn has no X11 key";
    EXPECT_FALSE(keyboard->postKey(kA, true, 0x1));
}

TEST(X11KeyboardWithoutServerTest, DoesNothing)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::setenv("DISPLAY", ":9999", 1);
    {
        auto loop = std::make_shared<test::ManualMainLoop>();
        auto keyboard = platform::makeX11Keyboard(loop);
        EXPECT_FALSE(keyboard->isTrusted());
        EXPECT_FALSE(keyboard->install([](const KeyEvent&) { return KeyVerdict::pass; }));
        EXPECT_FALSE(keyboard->isInstalled());
        const std::vector<KeyChord> chords = {{kV, KeyFlag::control}};
        EXPECT_EQ(keyboard->setSwallowable(chords), chords);
        EXPECT_FALSE(keyboard->isKeyDown(kRightOption));
        EXPECT_EQ(keyboard->modifierFlags(), 0u);
        EXPECT_FALSE(keyboard->postKey(kA, true, 0));
        EXPECT_FALSE(keyboard->pasteChord("", 0.02));
    }
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

} // namespace
} // namespace orvane
