#pragma once

#include <map>
#include <string>

namespace orvane {

// The positions the cards of a scrolling window report: card id -> the card's top edge, in points, in
// the coordinates of the scroll area's viewport (the top of the visible part is 0; cards scrolled past
// it are negative). Each card reports a map with its own single entry (CyberCard::reportOffsets); the
// host combines the reports into one map.
struct SectionOffsetKey {
    using Value = std::map<std::string, double>;

    // The combined map before any report: empty.
    static Value defaultValue() { return {}; }

    // Merges a newer report into the combined map, key by key; where both hold the same card id, the
    // newer position wins.
    static void reduce(Value& value, const Value& next)
    {
        for (const auto& [id, top] : next)
            value[id] = top;
    }
};

} // namespace orvane
