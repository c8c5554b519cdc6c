#include "platform/Text.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

namespace orvane::platform {
namespace {

// ICU strings index UTF-16 units with int32_t. Each UTF-8 sequence, valid or not, becomes at most as many
// UTF-16 units as it has bytes, so a text of at most this many bytes always fits in one.
constexpr std::size_t kMaxIcuBytes = INT32_MAX;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Calls fn(codePoint, beginByte, endByte) for each code point of s, in order. An invalid sequence comes as
// U+FFFD; ICU's U8_NEXT takes it as the maximal subpart of a well-formed sequence (the Unicode practice), so
// a character cut short reads as one U+FFFD and each stray byte as one.
template <class Fn>
void forEachCodePoint(std::string_view s, Fn&& fn)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t begin = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, n, c);
        fn(c < 0 ? UChar32{0xFFFD} : c, begin, i);
    }
}

// s as UTF-16, or nullopt when it does not fit in an ICU string. With byteOffsets, also the byte offset in s
// where the code point of each UTF-16 unit starts, followed by s.size() for the end of the text.
std::optional<icu::UnicodeString> toUtf16(std::string_view s, std::vector<std::size_t>* byteOffsets = nullptr)
{
    if (s.size() > kMaxIcuBytes)
        return std::nullopt;
    icu::UnicodeString u;
    UChar* buffer = u.getBuffer(static_cast<int32_t>(s.size()));
    if (buffer == nullptr)
        return std::nullopt;
    if (byteOffsets != nullptr)
        byteOffsets->reserve(s.size() + 1);
    int32_t length = 0;
    forEachCodePoint(s, [&](UChar32 c, std::size_t begin, std::size_t) {
        if (byteOffsets != nullptr) {
            byteOffsets->push_back(begin);
            if (!U_IS_BMP(c))
                byteOffsets->push_back(begin);
        }
        U16_APPEND_UNSAFE(buffer, length, c);
    });
    u.releaseBuffer(length);
    if (byteOffsets != nullptr)
        byteOffsets->push_back(s.size());
    return u;
}

std::string toUtf8(const icu::UnicodeString& u)
{
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The root locale's grapheme-cluster iterator of the calling thread (a BreakIterator holds per-text state
// and is not safe to share), or null when ICU cannot build one.
icu::BreakIterator* characterBreaks()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

// The byte length of the first n code points of s (the fallback where ICU strings or data are missing).
std::size_t codePointPrefixBytes(std::string_view s, std::size_t n)
{
    std::size_t end = 0;
    std::size_t count = 0;
    forEachCodePoint(s, [&](UChar32, std::size_t, std::size_t e) {
        if (count++ < n)
            end = e;
    });
    return end;
}

std::size_t codePointCount(std::string_view s)
{
    std::size_t count = 0;
    forEachCodePoint(s, [&](UChar32, std::size_t, std::size_t) { ++count; });
    return count;
}

Regex::Failure failureOf(UErrorCode status)
{
    return status == U_REGEX_TIME_OUT ? Regex::Failure::timedOut : Regex::Failure::error;
}

} // namespace

namespace Text {

std::size_t length(std::string_view s)
{
    auto u = toUtf16(s);
    icu::BreakIterator* breaks = characterBreaks();
    if (!u || breaks == nullptr)
        return codePointCount(s);
    breaks->setText(*u);
    std::size_t count = 0;
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

std::string prefix(std::string_view s, std::size_t n)
{
    auto u = toUtf16(s);
    icu::BreakIterator* breaks = characterBreaks();
    if (!u || breaks == nullptr)
        return repairUtf8(s.substr(0, codePointPrefixBytes(s, n)));
    breaks->setText(*u);
    int32_t end = breaks->first();
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE)
            break;
        end = next;
    }
    return toUtf8(u->tempSubString(0, end));
}

std::string trim(std::string_view s)
{
    std::size_t begin = std::string_view::npos;
    std::size_t end = 0;
    forEachCodePoint(s, [&](UChar32 c, std::size_t b, std::size_t e) {
        if (u_isUWhiteSpace(c))
            return;
        if (begin == std::string_view::npos)
            begin = b;
        end = e;
    });
    if (begin == std::string_view::npos)
        return {};
    // begin and end lie on sequence boundaries of s, so the cut repairs exactly as s would.
    return repairUtf8(s.substr(begin, end - begin));
}

std::string trimSpacesAndTabs(std::string_view s)
{
    const std::string repaired = repairUtf8(s);
    const std::size_t begin = repaired.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const std::size_t end = repaired.find_last_not_of(" \t");
    return repaired.substr(begin, end - begin + 1);
}

std::string upper(std::string_view s)
{
    auto u = toUtf16(s);
    if (!u)
        return repairUtf8(s);
    return toUtf8(u->toUpper(icu::Locale::getRoot()));
}

std::string lower(std::string_view s)
{
    auto u = toUtf16(s);
    if (!u)
        return repairUtf8(s);
    return toUtf8(u->toLower(icu::Locale::getRoot()));
}

std::string repairUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // A well-formed U+FFFD and a replaced sequence are written alike, so c alone decides.
    forEachCodePoint(bytes, [&](UChar32 c, std::size_t b, std::size_t e) {
        if (c == 0xFFFD)
            out += kReplacementCharacter;
        else
            out.append(bytes.substr(b, e - b));
    });
    return out;
}

} // namespace Text

// The compiled pattern is immutable and shared by every copy of the Regex; all match state lives in a
// RegexMatcher that each call makes for itself, so one Regex can be used by several threads at once.
struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    int32_t timeLimitSteps = 0;

    // A matcher over subject, which must outlive it (ICU reads the string in place). Null on failure, with
    // status set.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& subject, UErrorCode& status) const
    {
        std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(subject, status));
        if (U_FAILURE(status))
            return nullptr;
        m->setTimeLimit(timeLimitSteps, status);
        if (U_FAILURE(status))
            return nullptr;
        return m;
    }
};

Regex::Regex(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}

Result<Regex, std::string> Regex::compile(std::string_view pattern, Options options)
{
    using R = Result<Regex, std::string>;
    // ICU reads a limit of 0 as "no limit", which would let a catastrophic pattern hang its caller.
    if (options.timeLimitSteps <= 0)
        return R::failure("the time limit must be at least 1 step, not " + std::to_string(options.timeLimitSteps));
    auto text = toUtf16(pattern);
    if (!text)
        return R::failure("the pattern is too long");

    uint32_t flags = 0;
    if (options.caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiline)
        flags |= UREGEX_MULTILINE;
    if (options.dotMatchesAll)
        flags |= UREGEX_DOTALL;

    UParseError where{};
    where.line = 0;
    where.offset = -1;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(*text, flags, where, status));
    if (U_FAILURE(status)) {
        // ICU counts lines from 1 and the offset in code points within the line.
        std::string message = u_errorName(status);
        if (where.offset >= 0) {
            message += " at ";
            if (where.line > 1)
                message += "line " + std::to_string(where.line) + ", ";
            message += "offset " + std::to_string(where.offset);
        }
        return R::failure(std::move(message));
    }

    auto impl = std::make_shared<Impl>();
    impl->pattern = std::move(compiled);
    impl->timeLimitSteps = options.timeLimitSteps;
    return Regex(std::move(impl));
}

Result<std::vector<Regex::Match>, Regex::Failure> Regex::matches(std::string_view subject) const
{
    using R = Result<std::vector<Match>, Failure>;
    std::vector<std::size_t> byteOffsets;
    const auto text = toUtf16(subject, &byteOffsets);
    if (!text)
        return R::failure(Failure::error);
    UErrorCode status = U_ZERO_ERROR;
    auto m = m_impl->matcher(*text, status);
    if (!m)
        return R::failure(failureOf(status));

    std::vector<Match> found;
    const int32_t groupCount = m->groupCount();
    while (m->find(status)) {
        Match match;
        match.begin = byteOffsets[static_cast<std::size_t>(m->start(status))];
        match.end = byteOffsets[static_cast<std::size_t>(m->end(status))];
        match.groups.reserve(static_cast<std::size_t>(groupCount) + 1);
        for (int32_t g = 0; g <= groupCount; ++g) {
            const int32_t begin = m->start(g, status);
            const int32_t end = m->end(g, status);
            if (U_FAILURE(status))
                break;
            if (begin < 0)
                match.groups.emplace_back(std::nullopt);
            else
                match.groups.emplace_back(toUtf8(text->tempSubString(begin, end - begin)));
        }
        if (U_FAILURE(status))
            break;
        found.push_back(std::move(match));
    }
    if (U_FAILURE(status))
        return R::failure(failureOf(status));
    return found;
}

bool Regex::contains(std::string_view subject) const
{
    const auto text = toUtf16(subject);
    if (!text)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    auto m = m_impl->matcher(*text, status);
    if (!m)
        return false;
    const bool found = m->find(status);
    return found && U_SUCCESS(status);
}

Result<std::string, Regex::Failure> Regex::replaceAll(std::string_view subject,
                                                      std::string_view replacementTemplate) const
{
    using R = Result<std::string, Failure>;
    const auto text = toUtf16(subject);
    const auto replacement = toUtf16(replacementTemplate);
    if (!text || !replacement)
        return R::failure(Failure::error);
    UErrorCode status = U_ZERO_ERROR;
    auto m = m_impl->matcher(*text, status);
    if (!m)
        return R::failure(failureOf(status));
    // RegexMatcher::replaceAll is this same loop, except that it drops a time-out and returns the text
    // replaced so far as a success.
    icu::UnicodeString result;
    while (m->find(status)) {
        m->appendReplacement(result, *replacement, status);
        if (U_FAILURE(status))
            break;
    }
    if (U_FAILURE(status))
        return R::failure(failureOf(status));
    m->appendTail(result);
    return toUtf8(result);
}

std::string Regex::escapePattern(std::string_view literal)
{
    // A backslash makes any ASCII character other than a letter or digit literal (before a letter or digit
    // it would start an escape such as \b or \1). Controls and pattern white space are written as \x{...} so
    // that the text stays literal even inside a (?x) region, where white space and '#' would otherwise be
    // ignored. Every other character is literal as it is. No \Q...\E: a literal holding "\E" would end it.
    std::string out;
    out.reserve(literal.size() * 2);
    forEachCodePoint(literal, [&](UChar32 c, std::size_t b, std::size_t e) {
        const bool asciiAlnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (asciiAlnum) {
            out += static_cast<char>(c);
        } else if (c > 0x20 && c < 0x7F) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x80 || u_hasBinaryProperty(c, UCHAR_PATTERN_WHITE_SPACE)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\x{%X}", static_cast<unsigned>(c));
            out += hex;
        } else if (c == 0xFFFD) {
            out += kReplacementCharacter;
        } else {
            out.append(literal.substr(b, e - b));
        }
    });
    return out;
}

std::string Regex::escapeTemplate(std::string_view literal)
{
    std::string out;
    for (const char ch : Text::repairUtf8(literal)) {
        if (ch == '$' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out;
}

} // namespace orvane::platform
