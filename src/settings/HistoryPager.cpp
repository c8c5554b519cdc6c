#include "settings/HistoryPager.h"

#include <cstdio>
#include <ctime>

namespace orvane {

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
