#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace orvane::platform {

// Unicode text services over ICU. Text is UTF-8; lengths and positions count user-perceived characters
// (extended grapheme clusters), never bytes. Invalid UTF-8 is read as U+FFFD. Safe from any thread.
namespace Text {

// Number of user-perceived characters.
std::size_t length(std::string_view s);
// The first n user-perceived characters (all of s when it is shorter).
std::string prefix(std::string_view s, std::size_t n);
// s without white space and line breaks at both ends (Unicode White_Space).
std::string trim(std::string_view s);
// s without spaces and tabs at both ends (nothing else is removed).
std::string trimSpacesAndTabs(std::string_view s);
// Full Unicode case mapping in the root locale ("ß" upper-cases to "SS").
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Valid UTF-8: invalid sequences replaced by U+FFFD.
std::string repairUtf8(std::string_view bytes);

} // namespace Text

// An ICU regular expression (ICU syntax). Matching runs under a time limit, so a catastrophic pattern
// cannot hang its caller: a match that runs out of time reports `timedOut` and changes nothing.
// A compiled Regex is immutable and may be shared across threads.
class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool multiline = false;      // ^ and $ match at line breaks
        bool dotMatchesAll = false;  // . matches line breaks
        // ICU counts time-limit steps; about one step per millisecond of matching on ordinary hardware.
        int timeLimitSteps = 100;
    };
    struct Match {
        std::size_t begin = 0;  // byte offsets into the subject
        std::size_t end = 0;
        // Capture groups, index 0 being the whole match; an unmatched group is nullopt.
        std::vector<std::optional<std::string>> groups;
    };
    enum class Failure { timedOut, error };

    // Compiles the pattern; the error text names what is wrong with it.
    static Result<Regex, std::string> compile(std::string_view pattern, Options options);
    static Result<Regex, std::string> compile(std::string_view pattern) { return compile(pattern, Options{}); }

    // Every non-overlapping match, left to right.
    Result<std::vector<Match>, Failure> matches(std::string_view subject) const;
    // True when the pattern matches somewhere in subject (false on a time-out).
    bool contains(std::string_view subject) const;
    // Replaces every match by the template, in which $0..$9 and ${name} name groups and "\" escapes the
    // next character (ICU's replacement syntax).
    Result<std::string, Failure> replaceAll(std::string_view subject, std::string_view replacementTemplate) const;
    // Escapes a text so that it matches literally as a pattern.
    static std::string escapePattern(std::string_view literal);
    // Escapes a text so that it is inserted literally as a replacement template.
    static std::string escapeTemplate(std::string_view literal);

private:
    struct Impl;
    explicit Regex(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> m_impl;
};

} // namespace orvane::platform
