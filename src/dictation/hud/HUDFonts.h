#pragma once

#include <array>
#include <string_view>

#include <QFont>

namespace orvane {

// The font of the pill's small upper-cased lines (the key hint and the question).
namespace HUDFonts {

// Tried in this order when "hudFont" names no installed font.
inline constexpr std::array<std::string_view, 5> fallbacks = {"Phosphate", "Chalkduster", "Marker Felt", "Trattatello",
                                                              "Copperplate-Bold"};

// The installed font named by "hudFont" (read at each call, never written by the system), else the first
// installed fallback, else the monospaced system font in semibold; all at `size` pixels.
QFont hint(int size);

// The pill's text font: the system sans-serif (DejaVu Sans) at `size` pixels and the given weight.
QFont system(int size, QFont::Weight weight);

} // namespace HUDFonts

} // namespace orvane
