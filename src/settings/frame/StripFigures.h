#pragma once

#include <string>
#include <vector>

#include "foundations/History.h"

namespace orvane {

// The console strip's history figures, from the entries read for it (newest first, at most 200).
struct StripFigures {
    std::string dictations;    // the number of entries, in decimal
    std::string medianLatency; // "0.84s"; "—" when no entry has a latency above 0
};
StripFigures stripFigures(const std::vector<History::Utterance>& entries);

// The median of the latencies above 0, the upper of the two middle values for an even count, with two
// decimals, a decimal point whatever the locale, and "s"; "—" when there is none.
std::string medianLatencyText(const std::vector<History::Utterance>& entries);

} // namespace orvane
