#include <vector>

#include "FoundationsFixture.h"
#include "foundations/KeyBinding.h"
#include "foundations/Trigger.h"
#include "platform/Platform.h"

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

TEST_F(KeysTest, ChoiceLabels)
{
    EXPECT_EQ(keyCode(Trigger::rightOption), 61);
    EXPECT_EQ(keyCode(Trigger::rightCommand), 54);
    EXPECT_EQ(keyCode(Trigger::rightControl), 62);
    EXPECT_EQ(keyCode(Trigger::fnGlobe), 63);
    EXPECT_EQ(displayName(Trigger::fnGlobe), "Fn / Globe");
    EXPECT_EQ(glyph(Trigger::rightCommand), "⌘");
    EXPECT_EQ(chipLabel(PasteShortcut::commandShiftV), "⇧⌘V");
    EXPECT_EQ(glyph(CancelKey::controlPeriod), "⌃.");
    EXPECT_EQ(settingsLabel(CancelKey::escape), "Escape (⎋)");
}

TEST_F(KeysTest, DescribeOrdersModifiersControlOptionShiftCommand)
{
    struct Case {
        std::int64_t code;
        std::uint64_t modifiers;
        const char* expected;
    };
    using namespace ModifierFlag;
    const Case cases[] = {
        {49, control | option, "⌃⌥Space"},
        {0, command, "⌘A"},
        {122, command | shift, "⇧⌘F1"},
        {122, mask, "⌃⌥⇧⌘F1"},
        {53, 0, "Esc"},
        {36, 0, "Return"},
        {90, 0, "F20"},
        {65536, 0, "Key 65536"},
        {-1, 0, "Key -1"},
        {10, 0, "Key 10"}, // types nothing in the test layout
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyBinding(c.code, c.modifiers).describe(), c.expected) << c.code;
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
