#pragma once

#include <optional>
#include <string_view>

namespace orvane {

// An sRGB colour, components 0...1.
struct Color {
    double red = 0, green = 0, blue = 0, opacity = 1;

    // The one hex-colour parser: an optional leading "#", then three hexadecimal digits (each doubled) or
    // exactly six; anything else gives nothing. Opacity 1.
    static std::optional<Color> fromHex(std::string_view text);

    bool operator==(const Color&) const = default;
};

} // namespace orvane
