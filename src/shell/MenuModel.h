#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One item of a menu as the shell builds it: plain data that tests read without a GUI, turned into a
// QMenu by the Qt adapter (QtMenu.h) when the menu is shown. Modifier masks use the system's bits
// (platform::KeyFlag: shift 0x20000, control 0x40000, option 0x80000, command 0x100000).
struct MenuItem {
    std::string title;
    // The action's name ("pasteLastDictation", "openSettings:", ...); empty for an item without an action.
    std::string action;
    // The key equivalent's character ("v", ",", "q"); empty for none.
    std::string key;
    std::uint64_t modifierMask = 0;
    // A chord of the whole desktop that the key tap answers (Paste Last Dictation's key), by its desktop
    // name ("Ctrl+Super+V"): shown beside the title, and no key of this application's own windows. Empty
    // for none.
    std::string desktopChord;
    bool enabled = true;
    std::vector<MenuItem> submenu;
    // The submenu's own title, where it differs from the item's (the main menu's untitled "Edit" item).
    std::string submenuTitle;
    bool separator = false;
    int tag = 0;
    // The text an item stands for (a recent dictation's full text).
    std::optional<std::string> representedText;

    static MenuItem makeSeparator()
    {
        MenuItem item;
        item.separator = true;
        return item;
    }
    bool operator==(const MenuItem&) const = default;
};

using Menu = std::vector<MenuItem>;

} // namespace orvane
