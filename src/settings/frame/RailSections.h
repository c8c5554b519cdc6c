#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/kit/SectionOffsetKey.h"

namespace orvane {

// A section of the settings window's rail: the card id of its card and the label the rail shows.
struct RailSection {
    std::string_view id;
    std::string_view label;
    bool operator==(const RailSection&) const = default;
};

// The sections in rail order (which is not the order of the cards in the column).
inline constexpr std::array<RailSection, 10> settingsRailSections = {{
    {"dictation", "DICTATION"},
    {"display", "WINDOW"},
    {"engine", "MODELS"},
    {"appearance", "PILL"},
    {"rewrite", "REWRITE"},
    {"dictionary", "WORDS"},
    {"history", "STORED"},
    {"insert", "INSERT"},
    {"permissions", "PERMITS"},
    {"diagnostics", "LOG"},
}};

namespace SettingsRailIndex {

// The sections whose cards the column shows, in rail order: "dictation" and "engine" always,
// "permissions" while a permission is missing, every other section while the column is expanded.
std::vector<RailSection> visible(bool expanded, bool permissionsComplete);

} // namespace SettingsRailIndex

namespace RailSelection {

// The threshold the settings window uses, in points below the top of the visible part of the column.
inline constexpr double threshold = 24;

// Of the cards whose top edge is at or above the threshold line (a value at most `threshold`), the id of
// the one with the greatest value: the card closest below the top of the view, or the last one that has
// scrolled past it. Nothing when no card has reached the line.
std::optional<std::string> active(const SectionOffsetKey::Value& offsets, double threshold);

} // namespace RailSelection

} // namespace orvane
