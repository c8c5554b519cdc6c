#include "shell/AppDelegate.h"

#include "foundations/History.h"
#include "foundations/KeyNames.h"
#include "foundations/Prefs.h"
#include "platform/Keyboard.h"
#include "platform/Text.h"

namespace orvane {

namespace {

using platform::KeyFlag::command;

constexpr std::int64_t kRecentCount = 6;
constexpr std::size_t kTitleLimit = 55; // titles this long or longer are cut
constexpr std::size_t kTitleKeep = 53;

MenuItem item(std::string title, std::string action, std::string key = {}, std::uint64_t mask = 0)
{
    MenuItem m;
    m.title = std::move(title);
    m.action = std::move(action);
    m.key = std::move(key);
    m.modifierMask = m.key.empty() ? 0 : (mask ? mask : command);
    return m;
}

// "Paste Last Dictation" with the paste shortcut's V and modifiers as its key equivalent: a chord the key
// tap pastes on anywhere on the desktop.
MenuItem pasteLastItem()
{
    const PasteShortcut current = PasteShortcutStore::current();
    if (current == PasteShortcut::disabled)
        return item("Paste Last Dictation", "pasteLastDictation");
    MenuItem paste = item("Paste Last Dictation", "pasteLastDictation", "v", pasteModifiers(current));
    paste.desktopChord = chipLabel(current);
    return paste;
}

} // namespace

std::string AppDelegate::toolTip()
{
    std::string text = "Orvane \u2014 ";
    text.append(Prefs::triggerMode() == TriggerMode::toggle ? "tap" : "hold");
    text.append(" ");
    text.append(displayName(TriggerStore::current()));
    text.append(" to dictate");
    return text;
}

std::string AppDelegate::menuTitle(const std::string& text)
{
    static const auto whitespace = platform::Regex::compile("\\s+");
    std::string line = text;
    if (whitespace.ok()) {
        if (auto replaced = whitespace.value().replaceAll(text, " "); replaced.ok())
            line = std::move(replaced).value();
    }
    line = platform::Text::trim(line);
    if (platform::Text::length(line) < kTitleLimit)
        return line;
    return platform::Text::prefix(line, kTitleKeep) + "\u2026";
}

Menu AppDelegate::rebuild() const
{
    Menu menu;
    menu.push_back(pasteLastItem());
    const auto recent = History::recentUtterances(kRecentCount);
    if (!recent.empty()) {
        MenuItem recentItem = item("Recent Dictations", {});
        for (std::size_t i = 0; i < recent.size(); ++i) {
            MenuItem entry = item(menuTitle(recent[i].text), "pasteRecent:");
            entry.tag = static_cast<int>(i);
            entry.representedText = recent[i].text;
            recentItem.submenu.push_back(std::move(entry));
        }
        menu.push_back(std::move(recentItem));
    }
    menu.push_back(MenuItem::makeSeparator());
    menu.push_back(item("Settings\u2026", "openSettings:", ","));
    menu.push_back(item("Send Feedback\u2026", "openFeedback"));
    menu.push_back(MenuItem::makeSeparator());
    menu.push_back(item("Quit Orvane", "terminate:", "q"));
    return menu;
}

} // namespace orvane
