#include "settings/frame/StripFigures.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane {

std::string medianLatencyText(const std::vector<History::Utterance>& entries)
{
    std::vector<double> latencies;
    for (const auto& entry : entries)
        if (entry.latencySeconds > 0 && std::isfinite(entry.latencySeconds))
            latencies.push_back(entry.latencySeconds);
    if (latencies.empty())
        return "\u2014";
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    // to_chars ignores the locale: the point stays a point.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, median, std::chars_format::fixed, 2).ptr;
    return std::string(text, end) + "s";
}

StripFigures stripFigures(const std::vector<History::Utterance>& entries)
{
    return {std::to_string(entries.size()), medianLatencyText(entries)};
}

} // namespace orvane
