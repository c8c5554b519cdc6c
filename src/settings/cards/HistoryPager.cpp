#include "settings/cards/HistoryPager.h"

#include <cstdio>
#include <ctime>

#include "platform/Text.h"

namespace orvane {

std::string HistoryPager::rowText(std::string_view text)
{
    // A character takes at least one byte, so a text of no more bytes needs no cut. Of a longer one only a
    // slice is read: its end lies past the cut unless the characters before it average 16 bytes.
    constexpr std::size_t enoughBytes = rowCharacters * 16;
    if (text.size() <= rowCharacters)
        return std::string(text);
    return platform::Text::prefix(text.substr(0, enoughBytes), rowCharacters);
}

std::string HistoryPager::timeText(const std::optional<std::chrono::system_clock::time_point>& date)
{
    if (!date)
        return "--:--";
    const std::time_t seconds = std::chrono::system_clock::to_time_t(*date);
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        return "--:--";
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

} // namespace orvane
