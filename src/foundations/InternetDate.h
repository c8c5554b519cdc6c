#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// ISO 8601 internet date-times in UTC: 2026-03-05T09:14:07Z, or with milliseconds 2026-03-05T09:14:07.123Z.
namespace InternetDate {

std::string format(std::chrono::system_clock::time_point t);
std::string formatWithMilliseconds(std::chrono::system_clock::time_point t);
// Reads YYYY-MM-DDTHH:MM:SS followed by "Z" or an offset "+HH:MM" / "-HH:MM" (no fractions); nothing else,
// and nothing for a moment the clock cannot hold (before 1677 or after 2262).
std::optional<std::chrono::system_clock::time_point> parse(std::string_view text);

} // namespace InternetDate

} // namespace orvane
