#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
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
template <class Fn> void forEachCodePoint(std::string_view s, Fn&& fn)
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
// With valid, also whether s was well-formed UTF-8 (then converting back gives s itself).
std::optional<icu::UnicodeString> toUtf16(std::string_view s, std::vector<std::size_t>* byteOffsets = nullptr,
                                          bool* valid = nullptr)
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
    bool wellFormed = true;
    if (byteOffsets == nullptr) {
        // Dictated text is mostly ASCII: copy runs of it without decoding.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
        const std::size_t n = s.size();
        std::size_t i = 0;
        while (i < n) {
            if (bytes[i] < 0x80) {
                buffer[length++] = bytes[i++];
                continue;
            }
            UChar32 c = 0;
            U8_NEXT(bytes, i, n, c);
            if (c < 0) {
                wellFormed = false;
                c = 0xFFFD;
            }
            U16_APPEND_UNSAFE(buffer, length, c);
        }
    } else {
        forEachCodePoint(s, [&](UChar32 c, std::size_t begin, std::size_t end) {
            byteOffsets->push_back(begin);
            if (!U_IS_BMP(c))
                byteOffsets->push_back(begin);
            if (c == 0xFFFD && s.substr(begin, end - begin) != kReplacementCharacter)
                wellFormed = false;
            U16_APPEND_UNSAFE(buffer, length, c);
        });
    }
    u.releaseBuffer(length);
    if (valid != nullptr)
        *valid = wellFormed;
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

// The collator of compareLocalized for ICU's default locale, one per thread (a collator is not to be
// shared between threads), made again when the default locale has changed. Null without collation data.
icu::Collator* localizedCollator()
{
    struct Cached {
        std::string locale;
        std::unique_ptr<icu::Collator> collator;
    };
    thread_local Cached cached;
    const icu::Locale& locale = icu::Locale::getDefault();
    if (cached.collator && cached.locale == locale.getName())
        return cached.collator.get();
    // The C and POSIX locales become en_US_POSIX, whose collation is byte order (capitals first); they
    // name no language, so the root collation, which every language's starts from, stands in.
    const bool posix = std::string_view(locale.getVariant()) == "POSIX";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(posix ? icu::Locale::getRoot() : locale, status));
    if (U_SUCCESS(status) && collator) {
        collator->setStrength(icu::Collator::SECONDARY); // letters and accents count, case does not
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    if (U_FAILURE(status))
        collator.reset();
    cached.locale = locale.getName();
    cached.collator = std::move(collator);
    return cached.collator.get();
}

// Calls fn with each user-perceived character of s (of its repaired form when s is not valid UTF-8), as
// views into that text. Pure ASCII needs no break rules (each byte is a character, but CR LF is one);
// other text is walked by ICU directly over its UTF-8 bytes. False when ICU could not be used (no data, or
// a text too long for it); nothing has been called then.
template <class Fn> bool forEachCharacter(std::string_view s, Fn&& fn)
{
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t n = s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
            fn(s.substr(i, n));
            i += n;
        }
        return true;
    }
    if (s.size() > kMaxIcuBytes)
        return false;
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks == nullptr)
        return false;
    std::string repaired;
    std::string_view text = s;
    bool valid = true;
    forEachCodePoint(s, [&](UChar32 c, std::size_t b, std::size_t e) {
        if (c == 0xFFFD && s.substr(b, e - b) != kReplacementCharacter)
            valid = false;
    });
    if (!valid) {
        repaired = Text::repairUtf8(s);
        text = repaired;
        if (text.size() > kMaxIcuBytes)
            return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return false;
    breaks->setText(utext, status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return false;
    }
    std::vector<std::size_t> bounds;
    for (int32_t b = breaks->first(); b != icu::BreakIterator::DONE; b = breaks->next())
        bounds.push_back(static_cast<std::size_t>(b));
    // Detach the iterator from the UText before closing it.
    static const icu::UnicodeString empty;
    breaks->setText(empty);
    utext_close(utext);
    for (std::size_t i = 1; i < bounds.size(); ++i)
        fn(text.substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
    return true;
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

// The first code point of c, or nullopt for an empty c.
std::optional<UChar32> firstCodePoint(std::string_view c)
{
    if (c.empty())
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.data());
    std::size_t i = 0;
    UChar32 first = 0;
    U8_NEXT(bytes, i, c.size(), first);
    return first < 0 ? UChar32{0xFFFD} : first;
}

Regex::Failure failureOf(UErrorCode status)
{
    return status == U_REGEX_TIME_OUT ? Regex::Failure::timedOut : Regex::Failure::error;
}

} // namespace

namespace Text {

std::size_t length(std::string_view s)
{
    std::size_t count = 0;
    if (!forEachCharacter(s, [&](std::string_view) { ++count; }))
        return codePointCount(s);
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

std::string foldCase(std::string_view s)
{
    auto u = toUtf16(s);
    if (!u)
        return repairUtf8(s);
    return toUtf8(u->foldCase(U_FOLD_CASE_DEFAULT));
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

std::vector<std::string> characters(std::string_view s)
{
    std::vector<std::string> out;
    if (forEachCharacter(s, [&](std::string_view c) { out.emplace_back(c); }))
        return out;
    out.clear();
    forEachCodePoint(s, [&](UChar32 c, std::size_t b, std::size_t e) {
        out.push_back(c == 0xFFFD ? std::string(kReplacementCharacter) : std::string(s.substr(b, e - b)));
    });
    return out;
}

int compareLocalized(std::string_view a, std::string_view b)
{
    icu::Collator* collator = localizedCollator();
    if (collator != nullptr && a.size() <= kMaxIcuBytes && b.size() <= kMaxIcuBytes) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result =
            collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                  icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status))
            return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }
    const std::string x = repairUtf8(a), y = repairUtf8(b); // UTF-8 byte order is code point order
    return x < y ? -1 : x > y ? 1 : 0;
}

bool containsLocalized(std::string_view text, std::string_view part)
{
    if (part.empty())
        return true;
    if (text.empty())
        return false;
    const auto* collator = dynamic_cast<icu::RuleBasedCollator*>(localizedCollator());
    const auto t = toUtf16(text), p = toUtf16(part);
    if (collator && t && p) {
        // The search owns a copy of the collator: the cached one stays as it is.
        std::unique_ptr<icu::RuleBasedCollator> copy(collator->clone());
        UErrorCode status = U_ZERO_ERROR;
        icu::StringSearch search(*p, *t, copy.get(), nullptr, status);
        if (U_SUCCESS(status)) {
            const int32_t found = search.first(status);
            if (U_SUCCESS(status))
                return found != USEARCH_DONE;
        }
    }
    return foldCase(text).find(foldCase(part)) != std::string::npos;
}

std::optional<std::string> englishLocaleName(std::string_view identifier)
{
    std::string id(identifier.substr(0, std::min<std::size_t>(identifier.size(), ULOC_FULLNAME_CAPACITY)));
    for (char& c : id)
        if (c == '-')
            c = '_';
    const icu::Locale locale(id.c_str());
    const icu::Locale english("en", "US");
    icu::UnicodeString language, name;
    locale.getDisplayLanguage(english, language);
    // ICU gives back the code itself for a language it has no name for.
    if (locale.isBogus() || *locale.getLanguage() == '\0' || language.isEmpty() ||
        language == icu::UnicodeString::fromUTF8(locale.getLanguage()))
        return std::nullopt;
    locale.getDisplayName(english, name);
    return toUtf8(name);
}

bool isLetter(std::string_view c)
{
    const auto first = firstCodePoint(c);
    return first && u_hasBinaryProperty(*first, UCHAR_ALPHABETIC);
}

bool isNumber(std::string_view c)
{
    const auto first = firstCodePoint(c);
    return first && u_getIntPropertyValue(*first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhitespace(std::string_view c)
{
    const auto first = firstCodePoint(c);
    return first && u_isUWhiteSpace(*first);
}

bool isLowercase(std::string_view c)
{
    const auto first = firstCodePoint(c);
    if (!first)
        return false;
    if (U8_LENGTH(*first) == static_cast<int32_t>(c.size()) && u_hasBinaryProperty(*first, UCHAR_LOWERCASE))
        return true;
    const std::string text = repairUtf8(c);
    return lower(text) == text && upper(text) != text;
}

namespace {
template <typename T> std::string shortest(T value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}
} // namespace

std::string shortestDecimal(float value)
{
    return shortest(value);
}

std::string shortestDecimal(double value)
{
    return shortest(value);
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

namespace {

// Replaces every match in text; nullopt when nothing matched, and text is left as it was on a failure.
// RegexMatcher::replaceAll is this same loop, except that it drops a time-out and returns the text replaced
// so far as a success.
Result<std::optional<icu::UnicodeString>, Regex::Failure> replaceMatches(icu::RegexMatcher& m,
                                                                         const icu::UnicodeString& replacement)
{
    using R = Result<std::optional<icu::UnicodeString>, Regex::Failure>;
    UErrorCode status = U_ZERO_ERROR;
    bool found = m.find(status);
    if (U_FAILURE(status))
        return R::failure(failureOf(status));
    if (!found)
        return std::optional<icu::UnicodeString>();
    icu::UnicodeString result;
    while (found) {
        m.appendReplacement(result, replacement, status);
        if (U_FAILURE(status))
            return R::failure(failureOf(status));
        found = m.find(status);
        if (U_FAILURE(status))
            return R::failure(failureOf(status));
    }
    m.appendTail(result);
    return std::optional<icu::UnicodeString>(std::move(result));
}

} // namespace

Result<std::string, Regex::Failure> Regex::replaceAll(std::string_view subject,
                                                      std::string_view replacementTemplate) const
{
    using R = Result<std::string, Failure>;
    bool valid = false;
    const auto text = toUtf16(subject, nullptr, &valid);
    const auto replacement = toUtf16(replacementTemplate);
    if (!text || !replacement)
        return R::failure(Failure::error);
    UErrorCode status = U_ZERO_ERROR;
    auto m = m_impl->matcher(*text, status);
    if (!m)
        return R::failure(failureOf(status));
    auto replaced = replaceMatches(*m, *replacement);
    if (!replaced)
        return R::failure(replaced.error());
    if (!replaced.value())
        return valid ? std::string(subject) : toUtf8(*text); // nothing to replace
    return toUtf8(*replaced.value());
}

struct UnicodeText::Impl {
    std::optional<icu::UnicodeString> text;
};

UnicodeText::UnicodeText(std::string_view utf8) : m_impl(std::make_unique<Impl>(Impl{toUtf16(utf8)})) {}
UnicodeText::~UnicodeText() = default;
bool UnicodeText::usable() const
{
    return m_impl->text.has_value();
}
std::string UnicodeText::utf8() const
{
    return m_impl->text ? toUtf8(*m_impl->text) : std::string();
}
std::string UnicodeText::folded() const
{
    if (!m_impl->text)
        return {};
    icu::UnicodeString copy(*m_impl->text);
    return toUtf8(copy.foldCase(U_FOLD_CASE_DEFAULT));
}

Result<bool, Regex::Failure> Regex::replaceAll(UnicodeText& text, std::string_view replacementTemplate) const
{
    using R = Result<bool, Failure>;
    const auto replacement = toUtf16(replacementTemplate);
    if (!text.m_impl->text || !replacement)
        return R::failure(Failure::error);
    UErrorCode status = U_ZERO_ERROR;
    auto m = m_impl->matcher(*text.m_impl->text, status);
    if (!m)
        return R::failure(failureOf(status));
    auto replaced = replaceMatches(*m, *replacement);
    if (!replaced)
        return R::failure(replaced.error());
    if (!replaced.value())
        return false;
    m.reset(); // the matcher reads the old text in place: drop it before replacing that text
    *text.m_impl->text = std::move(*replaced.value());
    return true;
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
