#include "dictation/TextPipeline.h"

#include <algorithm>
#include <unordered_set>

#include "foundations/Prefs.h"

namespace orvane {

namespace Text = platform::Text;

namespace TranscriptResolver {

std::string resolve(std::string_view final, std::string_view partial)
{
    std::string f = Text::trim(final), p = Text::trim(partial);
    if (p.empty())
        return f;
    if (f.empty())
        return p;
    return Text::length(f) < (2 * Text::length(p)) / 3 ? p : f;
}

} // namespace TranscriptResolver

namespace TextPipeline {

const std::vector<std::string> fillers = {"um", "uh", "erm", "ah", "hmm"};

const std::vector<std::string> hallucinatedSignOffs = {
    "thank you for watching",
    "thanks for watching",
    "thanks for watching!",
    "we'll be right back",
    "we will be right back",
    "please subscribe",
    "like and subscribe",
    "subtitles by the amara.org community",
    "subtitles by",
    "thank you very much",
    "thank you",
    "thanks",
    "you",
    "bye bye",
    "bye",
};

const std::vector<std::string> abbreviations = {"mr",  "mrs", "ms",  "dr", "prof",   "sr",   "jr",  "st",  "vs",
                                                "etc", "inc", "ltd", "co", "approx", "dept", "est", "fig", "no",
                                                "vol", "pp",  "cf",  "al", "ca",     "i.e",  "e.g"};

const std::vector<std::string> closers = {"\"", "'", "\u201D", "\u2019", ")", "]", "}"};

namespace {

using Chars = std::vector<std::string>;

struct SpokenMark {
    const char* phrase;
    const char* replacement;
};
constexpr SpokenMark kSpokenMarks[] = {
    {"new paragraph", "\n\n"},
    {"new line", "\n"},
    {"full stop", "."},
    {"question mark", "?"},
    {"exclamation mark", "!"},
    {"exclamation point", "!"},
    {"semicolon", ";"},
    {"colon", ":"},
    {"comma", ","},
    {"period", "."},
    {"dash", " \u2014"},
};

// A pattern with its template, compiled once. `needle`, when given, is a case-folded text that every match
// contains, so a text whose folded form lacks it is left alone without running the expression.
struct Replacement {
    std::optional<platform::Regex> expression;
    std::string templ;
    std::string needle;

    Replacement(std::string_view pattern, std::string templ, std::string needle = {})
        : templ(std::move(templ)), needle(std::move(needle))
    {
        if (auto compiled = platform::Regex::compile(pattern))
            expression = std::move(compiled).value();
    }
    // The text with every match replaced; unchanged when the pattern did not build or matching failed.
    std::string apply(std::string text) const
    {
        if (!expression)
            return text;
        auto replaced = expression->replaceAll(text, templ);
        return replaced ? std::move(replaced).value() : text;
    }
};

// Runs the replacements in order over one text, converting it once.
std::string applyAll(const std::vector<Replacement>& replacements, std::string_view text)
{
    platform::UnicodeText current(text);
    if (!current.usable())
        return std::string(text);
    std::optional<std::string> folded;
    for (const auto& r : replacements) {
        if (!r.expression)
            continue;
        if (!r.needle.empty()) {
            if (!folded)
                folded = current.folded();
            if (folded->find(r.needle) == std::string::npos)
                continue;
        }
        auto replaced = r.expression->replaceAll(current, r.templ);
        if (replaced && replaced.value())
            folded.reset();
    }
    return current.utf8();
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles)
{
    for (auto needle : needles)
        if (text.find(needle) != std::string_view::npos)
            return true;
    return false;
}

std::string join(const Chars& chars, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to && i < chars.size(); ++i)
        out += chars[i];
    return out;
}

bool isOneOf(const std::string& c, std::initializer_list<std::string_view> set)
{
    return std::find(set.begin(), set.end(), c) != set.end();
}

bool contains(const std::vector<std::string>& list, const std::string& c)
{
    return std::find(list.begin(), list.end(), c) != list.end();
}

// The characters of `set` trimmed from both ends.
std::string trimCharacters(std::string_view text, std::initializer_list<std::string_view> set)
{
    const Chars chars = Text::characters(text);
    std::size_t from = 0, to = chars.size();
    while (from < to && isOneOf(chars[from], set))
        ++from;
    while (to > from && isOneOf(chars[to - 1], set))
        --to;
    return join(chars, from, to);
}

// A unit of at least two words that makes up the whole text, with its count.
std::optional<std::pair<std::string, std::size_t>> repeatedUnit(std::string_view text)
{
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= text.size();) {
        const auto space = text.find(' ', at);
        const auto end = space == std::string_view::npos ? text.size() : space;
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const std::size_t n = words.size();
    if (n < 6)
        return std::nullopt;
    auto block = [&](std::size_t from, std::size_t u) {
        std::string joined;
        for (std::size_t i = from; i < from + u; ++i) {
            if (i > from)
                joined += ' ';
            joined += words[i];
        }
        return joined;
    };
    for (std::size_t u = 2; u <= n / 3; ++u) {
        if (n % u != 0)
            continue;
        const std::string first = Text::lower(block(0, u));
        bool all = true;
        for (std::size_t from = u; all && from < n; from += u)
            all = Text::lower(block(from, u)) == first;
        if (all)
            return std::make_pair(block(0, u), n / u);
    }
    return std::nullopt;
}

} // namespace

Options optionsFromPreferences()
{
    Options options;
    options.stripFillers = Prefs::stripFillers();
    options.spokenPunctuation = Prefs::spokenPunctuation();
    options.autoCapitalize = Prefs::autoCapitalize();
    options.trailingPeriod = Prefs::trailingPeriod();
    options.rules = DictionaryStore::rules();
    return options;
}

std::string stripFiller(std::string_view text)
{
    static const std::vector<Replacement> patterns = [] {
        std::vector<Replacement> list;
        for (const auto& filler : fillers)
            list.emplace_back("(?i)(?<![\\w])" + filler + "[,\\s]+", "", filler);
        return list;
    }();
    return applyAll(patterns, text);
}

std::string applySpokenPunctuation(std::string_view text)
{
    static const std::vector<Replacement> patterns = [] {
        std::vector<Replacement> list;
        for (const auto& mark : kSpokenMarks)
            list.emplace_back(std::string("(?i)(?<![\\w])") + mark.phrase + "(?![\\w])",
                              platform::Regex::escapeTemplate(mark.replacement), mark.phrase);
        return list;
    }();
    return applyAll(patterns, text);
}

std::string tidy(std::string_view text)
{
    static const Replacement blanks("[ \\t]+", " ");
    static const Replacement spaceBeforeMark(" +([,.;:!?])", "$1");
    static const Replacement spacesAroundBreak(" *\\n *", "\n");
    static const Replacement manyBreaks("\\n{3,}", "\n\n");
    // Each expression runs only when the text holds what it matches.
    std::string out(text);
    if (containsAny(out, {"  ", "\t"}))
        out = blanks.apply(std::move(out));
    if (containsAny(out, {" ,", " .", " ;", " :", " !", " ?"}))
        out = spaceBeforeMark.apply(std::move(out));
    out = spaceAfterMarks(out);
    if (containsAny(out, {" \n", "\n "}))
        out = spacesAroundBreak.apply(std::move(out));
    if (containsAny(out, {"\n\n\n"}))
        out = manyBreaks.apply(std::move(out));
    return Text::trim(out);
}

std::string stripTrailingHallucination(std::string_view text)
{
    const std::string t = Text::trim(text);
    const std::string s = trimCharacters(t, {".", "!", "?", "\u2026", "\u2019", "\"", "'", " "});
    const std::string lower = Text::lower(s);
    std::optional<Chars> sChars; // split only when a phrase ends the text
    for (const auto& phrase : hallucinatedSignOffs) {
        if (!lower.ends_with(phrase))
            continue;
        if (!sChars)
            sChars = Text::characters(s);
        const Chars& chars = *sChars;
        const std::size_t phraseLength = Text::length(phrase);
        if (phraseLength > chars.size())
            continue;
        const std::size_t cut = chars.size() - phraseLength;
        if (cut > 0 && (Text::isLetter(chars[cut - 1]) || Text::isNumber(chars[cut - 1])))
            continue;
        const std::string head = Text::trim(join(chars, 0, cut));
        if (head.empty())
            return t;
        const Chars headChars = Text::characters(head);
        if (isOneOf(headChars.back(), {".", "!", "?", "\n"}))
            return head;
        if (phrase.find(' ') != std::string::npos && headChars.size() > 40)
            return head;
    }
    return t;
}

std::string collapseRepeats(std::string_view text)
{
    const std::string t = Text::trim(text);
    if (t.empty())
        return t;
    if (auto unit = repeatedUnit(t); unit && unit->second >= 3)
        return unit->first;

    std::vector<std::string> pieces;
    std::string piece;
    for (const auto& c : Text::characters(t)) {
        piece += c;
        if (isOneOf(c, {".", "!", "?", "\n"})) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));

    std::string out;
    for (std::size_t i = 0; i < pieces.size();) {
        const std::string key = Text::lower(Text::trim(pieces[i]));
        std::size_t run = 1;
        while (i + run < pieces.size() && Text::lower(Text::trim(pieces[i + run])) == key)
            ++run;
        if (run >= 3) {
            out += pieces[i];
        } else {
            for (std::size_t k = 0; k < run; ++k)
                out += pieces[i + k];
        }
        i += run;
    }
    return Text::trim(out);
}

bool endsSentence(const Chars& chars, std::size_t index)
{
    if (chars[index] != ".")
        return true;
    const std::string* prev = index > 0 ? &chars[index - 1] : nullptr;
    const std::string* next = index + 1 < chars.size() ? &chars[index + 1] : nullptr;
    if (next) {
        if (prev && Text::isNumber(*prev) && Text::isNumber(*next))
            return false;
        if (*next == ".")
            return false;
        if (Text::isLowercase(*next))
            return false;
    }
    if (!prev)
        return true;
    if (Text::isLetter(*prev) && index >= 2 && isOneOf(chars[index - 2], {" ", ".", "(", "\""}))
        return false;
    if (!Text::isLetter(*prev))
        return true;
    std::size_t start = index - 1;
    while (start > 0 && Text::isLetter(chars[start - 1]))
        --start;
    return !contains(abbreviations, Text::lower(join(chars, start, index)));
}

std::string capitalizeSentences(std::string_view text)
{
    const Chars chars = Text::characters(text);
    std::string out;
    out.reserve(text.size());
    bool capitalizeNext = true;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        if (capitalizeNext && Text::isLetter(c)) {
            out += Text::upper(c);
            capitalizeNext = false;
            continue;
        }
        out += c;
        if (c == "\n")
            capitalizeNext = true;
        else if (c == "." || c == "!" || c == "?")
            capitalizeNext = endsSentence(chars, i);
        else
            capitalizeNext = capitalizeNext && Text::isWhitespace(c);
    }
    return out;
}

std::string spaceAfterMarks(std::string_view text)
{
    const Chars chars = Text::characters(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        out += c;
        if (!isOneOf(c, {",", ";", ":", "!", "?", "."}) || i + 1 >= chars.size())
            continue;
        const std::string& next = chars[i + 1];
        if (Text::isWhitespace(next) || contains(closers, next))
            continue;
        if ((c == "," || c == ":") && i > 0 && Text::isNumber(chars[i - 1]) && Text::isNumber(next))
            continue;
        if (c == "." && !endsSentence(chars, i))
            continue;
        out += ' ';
    }
    return out;
}

std::string process(std::string_view input, const Options& options)
{
    static const Replacement loneI("(?<![\\w'])i(?![\\w'])", "I");

    std::string text = Text::trim(input);
    if (text.empty())
        return "";
    if (options.stripFillers)
        text = stripFiller(text);
    if (options.spokenPunctuation)
        text = applySpokenPunctuation(text);
    if (!options.rules.empty())
        text = Dictionary::apply(Dictionary::compile(options.rules), text);
    text = tidy(text);
    text = stripTrailingHallucination(text);
    if (trimCharacters(text, {".", "!", "?", "\u2026", ",", ";", ":", "-", "\u2014", " ", "\n", "\t"}).empty())
        return "";
    text = collapseRepeats(text);
    if (options.autoCapitalize) {
        text = capitalizeSentences(text);
        text = loneI.apply(std::move(text));
        text = spaceAfterMarks(text);
    }
    if (options.trailingPeriod) {
        const Chars chars = Text::characters(text);
        if (!chars.empty() && !isOneOf(chars.back(), {".", "!", "?", "\u2026", "\n"}))
            text += ".";
    }
    return text;
}

void warmUp()
{
    // A text that every stage has work on, non-ASCII characters included (they take ICU's break rules).
    Options options;
    options.spokenPunctuation = true;
    options.trailingPeriod = true;
    process("um so i think \u00e9t\u00e9 costs 3.5 dollars comma e.g. this new line see dr. smith thanks", options);
    Dictionary::precompile(DictionaryStore::rules());
}

} // namespace TextPipeline

} // namespace orvane
