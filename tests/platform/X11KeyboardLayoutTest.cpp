#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "platform/Keyboard.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/x11/KeyCodes.h"
#include "platform/x11/X11Platform.h"

namespace orvane {
namespace {

using platform::virtualKeyForX11Keycode;
using platform::x11KeycodeForVirtualKey;

TEST(KeyCodeTableTest, IsOneToOneAndRoundTrips)
{
    for (std::int64_t virtualKey = -2; virtualKey < 1024; ++virtualKey) {
        if (auto keycode = x11KeycodeForVirtualKey(virtualKey)) {
            EXPECT_EQ(virtualKeyForX11Keycode(*keycode), virtualKey) << "virtual key " << virtualKey;
        }
    }
    for (unsigned keycode = 0; keycode < 1024; ++keycode) {
        if (auto virtualKey = virtualKeyForX11Keycode(keycode)) {
            EXPECT_EQ(x11KeycodeForVirtualKey(*virtualKey), keycode) << "keycode " << keycode;
        }
    }
    for (std::int64_t missing : {std::int64_t{63}, std::int64_t{52}, std::int64_t{-1}, std::int64_t{99999},
                                 std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})
        EXPECT_FALSE(x11KeycodeForVirtualKey(missing)) << missing;
}

// The modifier state of X11 key events and KeyFlag bits, both ways: Shift, Control, Mod1 and Mod4 are the
// four flags; Lock, Mod2 (Num Lock), Mod3, Mod5 and the pointer buttons are no flags.
TEST(KeyCodeTableTest, ModifierStatesAndKeyFlags)
{
    using namespace platform::KeyFlag;
    const std::pair<unsigned, std::uint64_t> pairs[] = {
        {ShiftMask, shift}, {ControlMask, control}, {Mod1Mask, option}, {Mod4Mask, command}};
    for (const auto& [state, flag] : pairs) {
        EXPECT_EQ(platform::keyFlagsForX11State(state), flag) << state;
        EXPECT_EQ(platform::x11StateForKeyFlags(flag), state) << flag;
    }
    const unsigned all = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    EXPECT_EQ(platform::keyFlagsForX11State(all | LockMask | Mod2Mask | Mod3Mask | Mod5Mask | Button1Mask), mask);
    EXPECT_EQ(platform::keyFlagsForX11State(LockMask | Mod2Mask | Mod5Mask), 0u);
    EXPECT_EQ(platform::x11StateForKeyFlags(mask), all);
    EXPECT_EQ(platform::x11StateForKeyFlags(0), 0u);
    EXPECT_FALSE(platform::x11StateForKeyFlags(shift | 0x10000)); // Caps Lock's bit is no flag
}

// The key each virtual code stands for, by its name in xkeyboard-config's evdev keycodes (the names of
// key positions: AE the digit row, AD the top letter row, AC the home row, AB the bottom row). Compiled
// from the installed XKB data, so no server is needed.
TEST(KeyCodeTableTest, NamesTheKeyPositionsOfAnEvdevKeyboard)
{
    const std::map<std::int64_t, std::string> expected = {
        {0, "AC01"},   {1, "AC02"},   {2, "AC03"},   {3, "AC04"},   {4, "AC06"},   {5, "AC05"},   {6, "AB01"},
        {7, "AB02"},   {8, "AB03"},   {9, "AB04"},   {10, "LSGT"},  {11, "AB05"},  {12, "AD01"},  {13, "AD02"},
        {14, "AD03"},  {15, "AD04"},  {16, "AD06"},  {17, "AD05"},  {18, "AE01"},  {19, "AE02"},  {20, "AE03"},
        {21, "AE04"},  {22, "AE06"},  {23, "AE05"},  {24, "AE12"},  {25, "AE09"},  {26, "AE07"},  {27, "AE11"},
        {28, "AE08"},  {29, "AE10"},  {30, "AD12"},  {31, "AD09"},  {32, "AD07"},  {33, "AD11"},  {34, "AD08"},
        {35, "AD10"},  {36, "RTRN"},  {37, "AC09"},  {38, "AC07"},  {39, "AC11"},  {40, "AC08"},  {41, "AC10"},
        {42, "BKSL"},  {43, "AB08"},  {44, "AB10"},  {45, "AB06"},  {46, "AB07"},  {47, "AB09"},  {48, "TAB"},
        {49, "SPCE"},  {50, "TLDE"},  {51, "BKSP"},  {53, "ESC"},   {54, "RWIN"},  {55, "LWIN"},  {56, "LFSH"},
        {57, "CAPS"},  {58, "LALT"},  {59, "LCTL"},  {60, "RTSH"},  {61, "RALT"},  {62, "RCTL"},  {64, "FK17"},
        {65, "KPDL"},  {67, "KPMU"},  {69, "KPAD"},  {71, "NMLK"},  {75, "KPDV"},  {76, "KPEN"},  {78, "KPSU"},
        {79, "FK18"},  {80, "FK19"},  {81, "KPEQ"},  {82, "KP0"},   {83, "KP1"},   {84, "KP2"},   {85, "KP3"},
        {86, "KP4"},   {87, "KP5"},   {88, "KP6"},   {89, "KP7"},   {90, "FK20"},  {91, "KP8"},   {92, "KP9"},
        {96, "FK05"},  {97, "FK06"},  {98, "FK07"},  {99, "FK03"},  {100, "FK08"}, {101, "FK09"}, {103, "FK11"},
        {105, "FK13"}, {106, "FK16"}, {107, "FK14"}, {109, "FK10"}, {111, "FK12"}, {113, "FK15"}, {114, "INS"},
        {115, "HOME"}, {116, "PGUP"}, {117, "DELE"}, {118, "FK04"}, {119, "END"},  {120, "FK02"}, {121, "PGDN"},
        {122, "FK01"}, {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"}, {126, "UP"},
    };
    // Only the system's XKB data: the default search path would also look in the home folder.
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> context(
        xkb_context_new(
            static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)),
        &xkb_context_unref);
    ASSERT_TRUE(context);
    ASSERT_TRUE(xkb_context_include_path_append(context.get(), "/usr/share/X11/xkb"));
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
    ASSERT_TRUE(keymap) << "no XKB data installed";

    for (std::int64_t virtualKey = -2; virtualKey < 1024; ++virtualKey) {
        const auto keycode = x11KeycodeForVirtualKey(virtualKey);
        const auto wanted = expected.find(virtualKey);
        if (wanted == expected.end()) {
            EXPECT_FALSE(keycode) << "virtual key " << virtualKey << " should have no key";
            continue;
        }
        ASSERT_TRUE(keycode) << "virtual key " << virtualKey << " has no key";
        const char* name = xkb_keymap_key_get_name(keymap.get(), *keycode);
        EXPECT_EQ(name ? std::string(name) : std::string(), wanted->second) << "virtual key " << virtualKey;
    }
}

// A connection of the test's own to the server under test, for changing its keyboard state.
class Server {
public:
    Server() : m_display(XOpenDisplay(nullptr)) {}
    ~Server()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    bool ok() const { return m_display != nullptr; }

    // Locks exactly `modifiers` (X11 modifier masks) and the layout group `group`.
    bool lock(unsigned modifiers, unsigned group)
    {
        const bool locked = XkbLockModifiers(m_display, XkbUseCoreKbd, 0xFF, modifiers) &&
                            XkbLockGroup(m_display, XkbUseCoreKbd, group);
        XSync(m_display, False);
        return locked;
    }

private:
    Display* m_display;
};

class XkbKeyboardLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server: this test runs under xvfb-run";
        ASSERT_TRUE(server.ok()) << "cannot reach the X server " << std::getenv("DISPLAY");
    }
    void TearDown() override
    {
        if (m_changedLayout)
            setLayout("us");
        if (server.ok())
            server.lock(0, 0);
    }

    // False when setxkbmap (x11-xkb-utils) is not installed.
    bool setLayout(const std::string& layouts)
    {
        constexpr char kSetxkbmap[] = "/usr/bin/setxkbmap";
        if (::access(kSetxkbmap, X_OK) != 0)
            return false;
        m_changedLayout = true;
        auto result = launcher->run({kSetxkbmap, {"-layout", layouts}, std::nullopt, std::nullopt});
        EXPECT_TRUE(result.ok() && result.value().exitStatus == 0)
            << (result.ok() ? result.value().output : result.error());
        return true;
    }

    std::shared_ptr<platform::KeyboardLayout> layout = platform::makeX11KeyboardLayout();
    std::shared_ptr<platform::ProcessLauncher> launcher = platform::makePosixProcessLauncher();
    Server server;

private:
    bool m_changedLayout = false;
};

TEST_F(XkbKeyboardLayoutTest, TypesTheCharactersOfTheUsLayout)
{
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "a"},
        {12, "q"},
        {6, "z"},
        {18, "1"},
        {50, "`"},
        {10, "<"},
        {49, " "},
        // Keys that type nothing or only a control character.
        {53, ""},
        {36, ""},
        {48, ""},
        {51, ""},
        {117, ""},
        {61, ""},
        {122, ""},
        // Codes that name no key.
        {63, ""},
        {52, ""},
        {99999, ""},
        {-1, ""},
    };
    for (const auto& [keyCode, characters] : cases)
        EXPECT_EQ(layout->characters(keyCode), characters) << "key " << keyCode;
}

TEST_F(XkbKeyboardLayoutTest, IgnoresLockedModifiers)
{
    constexpr unsigned kCapsLock = LockMask;
    constexpr unsigned kNumLock = Mod2Mask;
    ASSERT_TRUE(server.lock(kCapsLock | kNumLock, 0));
    EXPECT_EQ(layout->characters(0), "a");
    EXPECT_EQ(layout->characters(82), ""); // keypad 0 types "0" only with Num Lock
}

TEST_F(XkbKeyboardLayoutTest, FollowsLayoutChangesAndTheActiveGroup)
{
    if (!setLayout("de"))
        GTEST_SKIP() << "setxkbmap is not installed";
    EXPECT_EQ(layout->characters(6), "y");
    EXPECT_EQ(layout->characters(16), "z");
    EXPECT_EQ(layout->characters(41), "\xc3\xb6"); // ö

    setLayout("us,de");
    ASSERT_TRUE(server.lock(0, 1));
    EXPECT_EQ(layout->characters(6), "y");
    ASSERT_TRUE(server.lock(0, 0));
    EXPECT_EQ(layout->characters(6), "z");
}

TEST(XkbKeyboardLayoutWithoutServerTest, TypesNothing)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::setenv("DISPLAY", ":9999", 1);
    EXPECT_EQ(platform::makeX11KeyboardLayout()->characters(0), "");
    ::unsetenv("DISPLAY");
    EXPECT_EQ(platform::makeX11KeyboardLayout()->characters(0), "");
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
} // namespace orvane
