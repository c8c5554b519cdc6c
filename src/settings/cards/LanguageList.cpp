#include "settings/cards/LanguageList.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/Platform.h"
#include "platform/Speech.h"
#include "platform/Text.h"

namespace orvane::LanguageList {

namespace {

std::mutex listLock;
std::optional<std::vector<Entry>> list;

} // namespace

const std::vector<Entry>& locales()
{
    std::lock_guard lock(listLock);
    if (!list)
        list = build(platform::speech());
    return *list;
}

void forget()
{
    std::lock_guard lock(listLock);
    list.reset();
}

std::vector<Entry> build(platform::Speech& speech)
{
    std::vector<Entry> entries;
    for (const std::string& id : speech.supportedLocales()) {
        if (!speech.supportsOnDeviceRecognition(id))
            continue;
        entries.push_back({id, platform::Text::englishLocaleName(id).value_or(id)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return platform::Text::compareLocalized(a.name, b.name) < 0;
    });
    return entries;
}

std::vector<Entry> filtered(const std::vector<Entry>& entries, std::string_view query)
{
    const std::string trimmed = platform::Text::trimSpacesAndTabs(query);
    if (trimmed.empty())
        return entries;
    std::vector<Entry> found;
    for (const Entry& entry : entries)
        if (platform::Text::containsLocalized(entry.name, trimmed) ||
            platform::Text::containsLocalized(entry.id, trimmed))
            found.push_back(entry);
    return found;
}

std::string currentLabel(const std::vector<Entry>& entries, bool autoDetect, std::string_view selection)
{
    if (autoDetect)
        return "Auto-detect";
    for (const Entry& entry : entries)
        if (entry.id == selection)
            return entry.name;
    return std::string(selection);
}

} // namespace orvane::LanguageList
