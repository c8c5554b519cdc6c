#include "foundations/KeyNames.h"

#include "platform/Keyboard.h"

namespace orvane {

namespace {

using platform::KeyFlag::command;
using platform::KeyFlag::control;
using platform::KeyFlag::option;
using platform::KeyFlag::shift;

struct ModifierName {
    std::uint64_t flag;
    std::string_view name;
};
constexpr ModifierName kModifiers[] = {{control, "Ctrl"}, {option, "Alt"}, {shift, "Shift"}, {command, "Super"}};

struct FixedName {
    std::int64_t code;
    std::string_view name;
};
// Every key an X11 keyboard delivers that types no character of its own: the function keys, the editing
// and arrow keys, the keypad (named apart from the main block's digits) and the modifiers by side. The
// keys of the main block that type a character are named by that character in the current layout.
constexpr FixedName kFixedNames[] = {
    {122, "F1"},        {120, "F2"},          {99, "F3"},       {118, "F4"},        {96, "F5"},
    {97, "F6"},         {98, "F7"},           {100, "F8"},      {101, "F9"},        {109, "F10"},
    {103, "F11"},       {111, "F12"},         {105, "F13"},     {107, "F14"},       {113, "F15"},
    {106, "F16"},       {64, "F17"},          {79, "F18"},      {80, "F19"},        {90, "F20"},
    {49, "Space"},      {36, "Return"},       {48, "Tab"},      {51, "Backspace"},  {53, "Esc"},
    {117, "Delete"},    {114, "Insert"},      {115, "Home"},    {119, "End"},       {116, "Page Up"},
    {121, "Page Down"}, {123, "Left"},        {124, "Right"},   {125, "Down"},      {126, "Up"},
    {82, "Keypad 0"},   {83, "Keypad 1"},     {84, "Keypad 2"}, {85, "Keypad 3"},   {86, "Keypad 4"},
    {87, "Keypad 5"},   {88, "Keypad 6"},     {89, "Keypad 7"}, {91, "Keypad 8"},   {92, "Keypad 9"},
    {65, "Keypad ."},   {67, "Keypad *"},     {69, "Keypad +"}, {78, "Keypad -"},   {75, "Keypad /"},
    {81, "Keypad ="},   {76, "Keypad Enter"}, {71, "Num Lock"}, {55, "Left Super"}, {54, "Right Super"},
    {56, "Left Shift"}, {60, "Right Shift"},  {58, "Left Alt"}, {61, "Right Alt"},  {59, "Left Ctrl"},
    {62, "Right Ctrl"}, {57, "Caps Lock"},
};

struct TriggerName {
    std::string_view name;
    std::string_view shortName;
    bool hasKey;
};
constexpr TriggerName kTriggers[] = {
    {"Right Alt", "Alt", true},
    {"Right Super", "Super", true},
    {"Right Ctrl", "Ctrl", true},
    {"Fn / Globe", "Fn", false},
};

// The cancel keys: their modifiers and key, named like any chord.
struct CancelName {
    std::uint64_t modifiers;
    std::string_view key;
};
constexpr CancelName kCancelKeys[] = {{0, "Esc"}, {control, "."}, {control, "/"}};

} // namespace

std::string modifierNames(std::uint64_t modifiers)
{
    std::string text;
    for (const auto& modifier : kModifiers)
        if (modifiers & modifier.flag)
            text.append(modifier.name).append("+");
    return text;
}

std::string chordName(std::uint64_t modifiers, std::string_view key)
{
    return modifierNames(modifiers).append(key);
}

std::optional<std::string_view> fixedKeyName(std::int64_t keyCode)
{
    for (const auto& fixed : kFixedNames)
        if (fixed.code == keyCode)
            return fixed.name;
    return std::nullopt;
}

std::string_view displayName(Trigger trigger)
{
    return kTriggers[static_cast<int>(trigger)].name;
}

std::string_view shortName(Trigger trigger)
{
    return kTriggers[static_cast<int>(trigger)].shortName;
}

bool hasKey(Trigger trigger)
{
    return kTriggers[static_cast<int>(trigger)].hasKey;
}

std::string chipLabel(PasteShortcut shortcut)
{
    if (shortcut == PasteShortcut::disabled)
        return "Off";
    return chordName(pasteModifiers(shortcut), "V");
}

std::string displayName(CancelKey key)
{
    const CancelName& cancel = kCancelKeys[static_cast<int>(key)];
    return chordName(cancel.modifiers, cancel.key);
}

} // namespace orvane
