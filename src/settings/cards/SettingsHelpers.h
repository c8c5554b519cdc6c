#pragma once

#include <cstdint>
#include <string>

namespace orvane {

namespace SettingsHelpers {

// The label of a history retention period: "FOREVER" for 0, else the number and " DAYS" ("7 DAYS",
// also "1 DAYS"): the summary of the stored transcripts card. The retention menu's own titles are
// CardChoices::retentionTitle ("Keep forever", "7 days").
std::string retentionLabel(std::int64_t days);

} // namespace SettingsHelpers

} // namespace orvane
