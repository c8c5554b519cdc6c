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
// A text over 2^31-1 bytes does not fit in an ICU string: there `length`, `prefix` and `characters` go by
// code points, `upper` and `lower` return it repaired, and Regex calls report `error` (`contains` false).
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

// Full default case folding ("Straße" and "STRASSE" both fold to "strasse"): the form in which
// case-insensitive matching compares texts.
std::string foldCase(std::string_view s);

// The user-perceived characters of s, in order; joined they give repairUtf8(s).
std::vector<std::string> characters(std::string_view s);
// Properties of one user-perceived character c (as `characters` gives them), read from its first code
// point; false for an empty c. A letter has the Unicode Alphabetic property, a number a Numeric_Type
// (digits, also "½" or "Ⅻ"), white space the White_Space property.
bool isLetter(std::string_view c);
bool isNumber(std::string_view c);
bool isWhitespace(std::string_view c);
// True when c is cased and lower case: its lower-case mapping is itself and its upper-case mapping is not
// (or c is one code point with the Lowercase property).
bool isLowercase(std::string_view c);

// A number in its shortest decimal form that reads back as the same value, whole numbers keeping ".0"
// ("0.012", "0.9", "2.0"); a float is shortest as a float.
std::string shortestDecimal(float value);
std::string shortestDecimal(double value);

// The order in which lists of names are shown to people: the collation of the user's locale (ICU's
// default locale, taken from the environment), ignoring case, with runs of digits compared by their
// value ("Model 9" before "Model 10"). Negative when a comes first, positive when b does, 0 when the two
// rank alike. Without collation data the code points are compared.
int compareLocalized(std::string_view a, std::string_view b);
// Whether `part` occurs in `text` under that same comparison (case ignored, letters and accents counted);
// an empty part occurs in every text. Without collation data the case-folded forms are searched.
bool containsLocalized(std::string_view text, std::string_view part);

// The English name of a locale given by its identifier, in either form ("en-US" or "en_US" both give
// "English (United States)"); none when the language has no English name (an unknown or malformed code).
std::optional<std::string> englishLocaleName(std::string_view identifier);

} // namespace Text

// An ICU regular expression (ICU syntax). Matching runs under a time limit, so a catastrophic pattern
// cannot hang its caller: a match that runs out of time reports `timedOut` and changes nothing.
// A compiled Regex is immutable and may be shared across threads.
class UnicodeText;

class Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool multiline = false;     // ^ and $ match at line breaks
        bool dotMatchesAll = false; // . matches line breaks
        // ICU counts time-limit steps; about one step per millisecond of matching on ordinary hardware.
        // At least 1: `compile` refuses 0 (ICU's "no limit") and negative values.
        int timeLimitSteps = 100;
    };
    struct Match {
        std::size_t begin = 0; // byte offsets into the subject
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
    // The same on a text kept in the engine's own form; returns whether anything was replaced. On a
    // failure the text is left as it was.
    Result<bool, Failure> replaceAll(UnicodeText& text, std::string_view replacementTemplate) const;
    // Escapes a text so that it matches literally as a pattern.
    static std::string escapePattern(std::string_view literal);
    // Escapes a text so that it is inserted literally as a replacement template.
    static std::string escapeTemplate(std::string_view literal);

private:
    struct Impl;
    explicit Regex(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> m_impl;
};

// A text held in the form the regular-expression engine works on, so that many replacements can run over
// one text without converting it for each. Not shared between threads.
class UnicodeText {
public:
    explicit UnicodeText(std::string_view utf8);
    ~UnicodeText();
    UnicodeText(const UnicodeText&) = delete;
    UnicodeText& operator=(const UnicodeText&) = delete;

    std::string utf8() const;
    // foldCase() of the text.
    std::string folded() const;
    // False when the text did not fit in the engine's strings (over 2^31-1 bytes); every replacement then fails.
    bool usable() const;

private:
    friend class Regex;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane::platform
