#include "settings/frame/RailSections.h"

namespace orvane {

std::vector<RailSection> SettingsRailIndex::visible(bool expanded, bool permissionsComplete)
{
    std::vector<RailSection> sections;
    for (const RailSection& section : settingsRailSections) {
        const bool shown = section.id == "dictation" || section.id == "engine" ? true
                           : section.id == "permissions"                       ? !permissionsComplete
                                                                               : expanded;
        if (shown)
            sections.push_back(section);
    }
    return sections;
}

std::optional<std::string> RailSelection::active(const SectionOffsetKey::Value& offsets, double threshold)
{
    const std::pair<const std::string, double>* best = nullptr;
    for (const auto& entry : offsets)
        if (entry.second <= threshold && (!best || entry.second > best->second))
            best = &entry;
    if (!best)
        return std::nullopt;
    return best->first;
}

} // namespace orvane
