#include "settings/cards/SettingsHelpers.h"

#include <string>

namespace orvane::SettingsHelpers {

std::string retentionLabel(std::int64_t days)
{
    if (days == 0)
        return "FOREVER";
    return std::to_string(days) + " DAYS";
}

} // namespace orvane::SettingsHelpers
