#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace orvane {

// Published and measured figures of speech models, keyed by model identifier (not necessarily a catalogue
// id; EngineCatalog::metricsIDs() connects the two). A model missing from a table was never measured for
// that figure. Each table is built once, on first use, and never changes; any thread.
namespace Metrics {

using Table = std::map<std::string, double, std::less<>>;
using IntegerTable = std::map<std::string, std::int64_t, std::less<>>;

// Percent of words wrong (2.63 means 2.63 %).
const Table& wordErrorRate();
// Number of languages the model lists.
const IntegerTable& languages();
// Size of the weights to download, in megabytes.
const IntegerTable& downloadMB();
// Seconds of processing per second of audio.
const Table& realTimeFactor();
// Memory held while the model runs, in megabytes.
const IntegerTable& memoryMB();

// Where the word-error-rate figure of that model comes from; "not measured" for a key without one.
std::string source(std::string_view key);

} // namespace Metrics

} // namespace orvane
