#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

namespace platform {
class Speech;
}

// The languages the speech language picker offers: those the installed recogniser supports on this
// device, with their English names. Main thread.
namespace LanguageList {

struct Entry {
    std::string id;   // the locale's identifier as the recogniser reports it ("en-US")
    std::string name; // its English name ("English (United States)"), else the identifier itself
    bool operator==(const Entry&) const = default;
};

// The list of the installed speech service, built at the first call and kept for the life of the process.
// Building asks the service whether each of its locales runs on the device, which loads no recogniser.
const std::vector<Entry>& locales();
// Forgets the list, so that the next call builds it again (tests).
void forget();

// The entries of a service: its supported locales that run on the device, by name in the locale-aware,
// case-insensitive order of platform::Text (a stable sort: equal names keep the service's order).
std::vector<Entry> build(platform::Speech& speech);

// The entries whose name or identifier contains the query, trimmed of spaces and tabs, under the same
// comparison; all of them for an empty query.
std::vector<Entry> filtered(const std::vector<Entry>& entries, std::string_view query);

// The picker's button: "Auto-detect" while automatic detection is chosen, else the name of the entry
// whose identifier is exactly the selection, else the selection itself.
std::string currentLabel(const std::vector<Entry>& entries, bool autoDetect, std::string_view selection);

} // namespace LanguageList

} // namespace orvane
