#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FoundationsFixture.h"
#include "foundations/KeyBinding.h"
#include "foundations/KeyNames.h"
#include "foundations/Trigger.h"
#include "platform/Platform.h"
#include "platform/x11/KeyCodes.h"

using namespace orvane;

namespace {

class KeysTest : public test::FoundationsTest {
protected:
    std::vector<std::string> posted;
    platform::NotificationCenter::Observation a =
        platform::notifications().observe(TriggerStore::changed, [this] { posted.push_back("trigger"); });
    platform::NotificationCenter::Observation b =
        platform::notifications().observe(orvaneCancelKeyChanged, [this] { posted.push_back("cancel"); });
};

} // namespace

TEST_F(KeysTest, StoresReadExactCaseNamesAndDefaultOtherwise)
{
    EXPECT_EQ(TriggerStore::current(), Trigger::rightOption);
    EXPECT_EQ(PasteShortcutStore::current(), PasteShortcut::controlCommandV);
    EXPECT_EQ(CancelKeyStore::current(), CancelKey::escape);
    platform::defaults().setString("trigger", "fnglobe");
    EXPECT_EQ(TriggerStore::current(), Trigger::rightOption);
    platform::defaults().setString("trigger", "fnGlobe");
    EXPECT_EQ(TriggerStore::current(), Trigger::fnGlobe);
    platform::defaults().setInteger("cancelKey", 1);
    EXPECT_EQ(CancelKeyStore::current(), CancelKey::escape);
}

TEST_F(KeysTest, SettersStoreTheCaseNameAndAnnounce)
{
    TriggerStore::setCurrent(Trigger::rightControl);
    PasteShortcutStore::setCurrent(PasteShortcut::disabled);
    EXPECT_EQ(posted, (std::vector<std::string>{"trigger", "trigger"}));
    CancelKeyStore::setCurrent(CancelKey::controlSlash);
    EXPECT_EQ(posted, (std::vector<std::string>{"trigger", "trigger", "trigger", "cancel"}));
    EXPECT_EQ(platform::defaults().string("trigger"), "rightControl");
    EXPECT_EQ(platform::defaults().string("pasteShortcut"), "disabled");
    EXPECT_EQ(platform::defaults().string("cancelKey"), "controlSlash");
    EXPECT_EQ(TriggerStore::current(), Trigger::rightControl);
}

TEST_F(KeysTest, BuiltInKeysReadInTheDesktopsNames)
{
    const struct {
        Trigger trigger;
        std::int64_t code;
        const char* name;
        const char* shortName;
        bool hasKey;
    } triggers[] = {
        {Trigger::rightOption, 61, "Right Alt", "Alt", true},
        {Trigger::rightCommand, 54, "Right Super", "Super", true},
        {Trigger::rightControl, 62, "Right Ctrl", "Ctrl", true},
        {Trigger::fnGlobe, 63, "Fn / Globe", "Fn", false},
    };
    for (const auto& t : triggers) {
        EXPECT_EQ(keyCode(t.trigger), t.code);
        EXPECT_EQ(displayName(t.trigger), t.name);
        EXPECT_EQ(shortName(t.trigger), t.shortName);
        EXPECT_EQ(hasKey(t.trigger), t.hasKey) << t.name;
    }

    // The chips name the chord the key tap listens for, as the tray menu does.
    using namespace ModifierFlag;
    const struct {
        PasteShortcut shortcut;
        std::uint64_t modifiers;
        const char* label;
    } pastes[] = {
        {PasteShortcut::controlCommandV, control | command, "Ctrl+Super+V"},
        {PasteShortcut::controlOptionV, control | option, "Ctrl+Alt+V"},
        {PasteShortcut::commandShiftV, shift | command, "Shift+Super+V"},
        {PasteShortcut::disabled, 0, "Off"},
    };
    for (const auto& p : pastes) {
        EXPECT_EQ(pasteModifiers(p.shortcut), p.modifiers) << p.label;
        EXPECT_EQ(chipLabel(p.shortcut), p.label);
    }

    EXPECT_EQ(displayName(CancelKey::escape), "Esc");
    EXPECT_EQ(displayName(CancelKey::controlPeriod), "Ctrl+.");
    EXPECT_EQ(displayName(CancelKey::controlSlash), "Ctrl+/");
}

TEST_F(KeysTest, RecordedKeysNameTheirModifiersInTheDesktopsOrderAndSpelling)
{
    struct Case {
        std::int64_t code;
        std::uint64_t modifiers;
        const char* expected;
    };
    using namespace ModifierFlag;
    const Case cases[] = {
        {49, control | option, "Ctrl+Alt+Space"},
        {0, command, "Super+A"},
        {122, command | shift, "Shift+Super+F1"},
        {122, mask, "Ctrl+Alt+Shift+Super+F1"},
        {47, control, "Ctrl+."},
        {53, 0, "Esc"},
        {36, 0, "Return"},
        {51, 0, "Backspace"}, // on a PC keyboard Delete is the other key
        {90, 0, "F20"},
        {49, 0x10000 | 0x800000, "Space"}, // Caps Lock and device bits are no modifiers
        {65536, 0, "Key 65536"},
        {-1, 0, "Key -1"},
        {10, 0, "Key 10"}, // types nothing in the test layout
        {125, 0, "Down"},
        {123, shift, "Shift+Left"},
        {117, control | option, "Ctrl+Alt+Delete"},
        {76, 0, "Keypad Enter"},
        {87, 0, "Keypad 5"},
        {114, 0, "Insert"},
        {121, command, "Super+Page Down"},
        {61, 0, "Right Alt"},
    };
    platform.keyboardLayout().keys[47] = ".";
    for (const auto& c : cases)
        EXPECT_EQ(KeyBinding(c.code, c.modifiers).describe(), c.expected) << c.code;
}

// Every key of a pc105 keyboard (and every other X11 keycode that has a virtual key code) gets a name of
// its own: nothing reads "Key <code>", and no two keys share a name.
TEST_F(KeysTest, EveryX11KeyWithAVirtualCodeHasItsOwnName)
{
    // What the main block types on a pc105 keyboard with the US layout, beyond the letters and digits.
    auto& layout = platform.keyboardLayout();
    const std::pair<std::int64_t, const char*> punctuation[] = {
        {24, "="},  {27, "-"}, {30, "]"}, {33, "["}, {39, "'"}, {41, ";"},
        {42, "\\"}, {43, ","}, {44, "/"}, {47, "."}, {50, "`"}, {10, "<"},
    };
    for (const auto& [code, text] : punctuation)
        layout.keys[code] = text;
    std::map<std::string, unsigned> named;
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        const auto code = platform::virtualKeyForX11Keycode(keycode);
        if (!code)
            continue;
        const std::string name = KeyBinding::name(*code);
        EXPECT_NE(name.rfind("Key ", 0), 0u) << "X11 keycode " << keycode << " reads " << name;
        const auto [at, fresh] = named.emplace(name, keycode);
        EXPECT_TRUE(fresh) << "X11 keycodes " << at->second << " and " << keycode << " both read " << name;
    }
    EXPECT_GE(named.size(), 105u);
}

TEST_F(KeysTest, NamesComeFromTheCurrentLayoutUpperCased)
{
    auto& layout = platform.keyboardLayout();
    layout.keys[6] = "y";         // a German layout's Z position
    layout.keys[41] = "\xC3\xB6"; // ö
    EXPECT_EQ(KeyBinding::name(6), "Y");
    EXPECT_EQ(KeyBinding::name(41), "\xC3\x96"); // Ö
    const int before = layout.lookups;
    KeyBinding::name(70000);
    KeyBinding::name(-1);
    KeyBinding::name(49);
    EXPECT_EQ(layout.lookups, before); // codes outside the range and fixed names never consult the layout
}

TEST_F(KeysTest, JsonRoundTrip)
{
    const KeyBinding b(49, ModifierFlag::option | ModifierFlag::command);
    EXPECT_EQ(KeyBinding::fromJson(b.toJson()), b);
    EXPECT_EQ(KeyBinding::fromJson(R"({"keyCode":49,"modifiers":0})"), KeyBinding(49, 0));
    EXPECT_FALSE(KeyBinding::fromJson(R"({"keyCode":49})"));
}
