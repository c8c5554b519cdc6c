#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundations/CaseNames.h"

namespace orvane {

enum class EngineRole { dictation, rewrite };
template <> inline constexpr std::array<std::string_view, 2> caseNames<EngineRole> = {"dictation", "rewrite"};

// Availability as catalogued: `installed` works now with nothing to set up, `installable` works once a
// local server is started or a model downloaded, `planned` is listed for comparison and not wired up.
enum class EngineStatus { installed, installable, planned };
template <>
inline constexpr std::array<std::string_view, 3> caseNames<EngineStatus> = {"installed", "installable", "planned"};

// The figures of one catalogue row. An absent figure was never measured or recorded; it is never zero.
struct EngineMetrics {
    std::optional<double> wordErrorRate;    // percent of words wrong (2.63 means 2.63 %)
    std::optional<double> realtimeFactor;   // seconds of processing per second of audio
    std::optional<std::int64_t> memoryMB;   // held while the model runs
    std::optional<std::int64_t> downloadMB; // weights to download; 0 means built in
    std::optional<std::int64_t> languages;  // languages the model lists
    // Where a figure comes from, keyed by the figure's field name ("wordErrorRate", "memoryMB",
    // "downloadMB"); empty when nothing is recorded.
    std::map<std::string, std::string> sources;

    bool operator==(const EngineMetrics&) const = default;
};

// One catalogue row. `id` is unique over both roles and is what the preferences "dictationEngine" and
// "rewriteEngine" store.
struct EngineSpec {
    std::string id;
    std::string name;
    std::string vendor; // who built the model, or the path it runs on
    EngineRole role = EngineRole::dictation;
    EngineStatus status = EngineStatus::planned;
    EngineMetrics metrics;
    std::string note; // the one-line description shown with the row
    // The model repository the local transcription server can download and serve.
    std::optional<std::string> repo;

    bool operator==(const EngineSpec&) const = default;
};

// JSON with the field names as keys and the enumerations as their case names; an absent optional is left
// out. Decoding gives nothing for a value that does not have that form (a missing optional key or a null
// reads as absent).
nlohmann::json toJSON(const EngineMetrics& metrics);
nlohmann::json toJSON(const EngineSpec& spec);
std::optional<EngineMetrics> decodeEngineMetrics(const nlohmann::json& json);
std::optional<EngineSpec> decodeEngineSpec(const nlohmann::json& json);

// The fixed catalogue of dictation engines and rewrite models, compiled into the program. Any thread.
//
// Every row is constant except the figures of the on-device row ("apple-on-device"), which are measured
// from this machine's dictation history and the on-device recogniser's languages. Those are computed on
// first use and kept: the history part again once the history has changed (History::revision()), the
// language count once per installed recogniser service, so a call made while a window is built does not
// read files or load recognisers.
namespace EngineCatalog {

// The fifteen dictation rows, in catalogue order.
std::vector<EngineSpec> dictationEngines();
// The five rewrite rows, in catalogue order.
std::vector<EngineSpec> rewriteModels();
// The first row whose id equals `id` exactly (case-sensitive), dictation rows first; nothing when none does.
std::optional<EngineSpec> engine(std::string_view id);
// The dictation engine to preselect when the user has not chosen one, given the model the transcription
// server serves: "server-transcription" when a dictation row that is not planned lists that repository,
// otherwise (and with nothing served) "apple-on-device".
std::string defaultEngine(const std::optional<std::string>& served);

// Catalogue ids whose figures are filed under another model's key in Metrics; every other id is its own key.
const std::map<std::string, std::string, std::less<>>& metricsIDs();

} // namespace EngineCatalog

} // namespace orvane
