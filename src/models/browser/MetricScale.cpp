#include "models/browser/MetricScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvane::MetricScale {

std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    // to_chars writes the correctly rounded decimal of the binary value, as printf does, but never
    // with the locale's decimal separator.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer, result.ptr);
}

long long rounded(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double limit = 9.2e18; // inside the range of long long
    return static_cast<long long>(std::round(std::clamp(value, -limit, limit)));
}

std::string seconds(long long n)
{
    return n == 1 ? "about 1 second" : "about " + std::to_string(n) + " seconds";
}

std::string rtfWords(double r)
{
    if (r < 0.01)
        return "under a hundredth of a second of work per second of audio";
    const std::string s = seconds(rounded(r * 60));
    if (r < 1)
        return "a one-minute dictation is ready in " + s + ", faster than real time";
    return "a one-minute dictation takes " + s + ", " + fixed(r, 2) + " times slower than real time";
}

std::string bytes(double megabytes)
{
    if (megabytes >= 1024)
        return fixed(megabytes / 1024, 1) + " GB";
    return std::to_string(rounded(megabytes)) + " MB";
}

std::string text(std::string_view column, double value)
{
    if (column == "wer")
        return fixed(value, 1) + "%";
    if (column == "rtf")
        return value < 0.01 ? "<0.01" : fixed(value, 2);
    if (column == "memory")
        return bytes(value);
    if (column == "size")
        return value == 0 ? "built in" : bytes(value);
    if (column == "languages")
        return std::to_string(rounded(value));
    return fixed(value, 2);
}

} // namespace orvane::MetricScale
