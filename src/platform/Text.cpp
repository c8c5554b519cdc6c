// Placeholder: replaced by the ICU implementation.
#include "platform/Text.h"

namespace orvane::platform {
namespace Text {
std::size_t length(std::string_view s) { return s.size(); }
std::string prefix(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }
std::string trim(std::string_view s)
{
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}
std::string trimSpacesAndTabs(std::string_view s) { return trim(s); }
std::string upper(std::string_view s) { return std::string(s); }
std::string lower(std::string_view s) { return std::string(s); }
std::string repairUtf8(std::string_view bytes) { return std::string(bytes); }
} // namespace Text

struct Regex::Impl {};
Regex::Regex(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}
Result<Regex, std::string> Regex::compile(std::string_view, Options) { return Result<Regex, std::string>::failure("unbuilt"); }
Result<std::vector<Regex::Match>, Regex::Failure> Regex::matches(std::string_view) const { return Result<std::vector<Match>, Failure>::failure(Failure::error); }
bool Regex::contains(std::string_view) const { return false; }
Result<std::string, Regex::Failure> Regex::replaceAll(std::string_view, std::string_view) const { return Result<std::string, Failure>::failure(Failure::error); }
std::string Regex::escapePattern(std::string_view literal) { return std::string(literal); }
std::string Regex::escapeTemplate(std::string_view literal) { return std::string(literal); }
} // namespace orvane::platform
