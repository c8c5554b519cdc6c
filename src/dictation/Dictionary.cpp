#include "dictation/Dictionary.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "foundations/Log.h"
#include "platform/Platform.h"
#include "platform/SerialQueue.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

constexpr std::size_t kPromptLimit = 200;

// A rules file is a few kilobytes; one past this size is not a rules file.
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

// What a rules file yields: the entries that are rules, in file order, and what kept anything out.
struct RulesRead {
    std::vector<DictionaryRule> rules;
    std::optional<std::string> notRead; // why the file as a whole gave nothing (also when it is missing)
    std::vector<std::size_t> skipped;   // 1-based positions of the entries that are not rules
};

std::optional<DictionaryRule> ruleFrom(const nlohmann::json& item)
{
    if (!item.is_object())
        return std::nullopt;
    auto heard = item.find("heard"), replace = item.find("replace"), isRegex = item.find("isRegex");
    if (heard == item.end() || !heard->is_string() || replace == item.end() || !replace->is_string() ||
        isRegex == item.end() || !isRegex->is_boolean())
        return std::nullopt;
    return DictionaryRule(heard->get<std::string>(), replace->get<std::string>(), isRegex->get<bool>());
}

RulesRead parse(std::string_view text)
{
    RulesRead read;
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        read.notRead = "not JSON (at byte " + std::to_string(e.byte) + ")";
        return read;
    } catch (const nlohmann::json::exception&) {
        read.notRead = "not JSON";
        return read;
    }
    const auto list = root.is_object() ? root.find("rules") : root.end();
    if (!root.is_object() || list == root.end() || !list->is_array()) {
        read.notRead = "no \"rules\" list";
        return read;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (auto rule = ruleFrom((*list)[i]))
            read.rules.push_back(std::move(*rule));
        else
            read.skipped.push_back(i + 1);
    }
    return read;
}

// The last rules file parsed, by its bytes: the editor reads the file before every change and dictation
// reads it for every dictation, and a file of 40,000 rules takes tens of milliseconds to parse. A file
// whose bytes are the same parses the same, so nothing a hand edit changed is ever missed. A save keeps
// what it wrote. Any thread.
class ParseCache {
public:
    struct Entry {
        std::string bytes;
        RulesRead read;
    };

    std::shared_ptr<const Entry> find(std::string_view bytes) const
    {
        std::shared_ptr<const Entry> entry;
        {
            std::lock_guard lock(m_mutex);
            entry = m_last;
        }
        return entry && entry->bytes == bytes ? entry : nullptr;
    }

    void keep(std::shared_ptr<const Entry> entry)
    {
        std::lock_guard lock(m_mutex);
        m_last.swap(entry); // the one replaced goes once the lock is released
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Entry> m_last;
};

ParseCache& parseCache()
{
    static ParseCache cache;
    return cache;
}

RulesRead decode(const std::string& text)
{
    if (auto entry = parseCache().find(text))
        return entry->read;
    auto entry = std::make_shared<ParseCache::Entry>(ParseCache::Entry{text, {}});
    entry->read = parse(entry->bytes);
    parseCache().keep(entry);
    return entry->read;
}

// The reading of the rules file, for every caller. What kept rules out is logged once for each content
// the file has had: the clean-up and the prompt read it for every dictation, and say it only once.
RulesRead readRules(const fs::path& file)
{
    auto text = platform::readConfigurationFile(file, kMaxFileBytes);
    if (!text && text.error().kind == platform::FileReadError::Kind::missing)
        return RulesRead{{}, text.error().reason, {}}; // no rules, and nothing to say
    RulesRead read = text ? decode(text.value()) : RulesRead{{}, text.error().reason, {}};
    if (!read.notRead && read.skipped.empty())
        return read;

    static std::mutex mutex;
    static std::size_t lastNoted = 0;
    const std::size_t seen = std::hash<std::string>{}(file.string() + '\0' + (text ? text.value() : *read.notRead));
    {
        std::lock_guard lock(mutex);
        if (seen == lastNoted)
            return read;
        lastNoted = seen;
    }
    if (read.notRead)
        Log::write("dictionary not read: " + *read.notRead);
    for (std::size_t position : read.skipped)
        Log::write("dictionary rule " + std::to_string(position) + " skipped: not a rule");
    return read;
}

// Compiled patterns are immutable and shared: a dictation compiles the same rules every time, so the
// expressions are kept by pattern text. The patterns of the dictionary file's rules (given by
// Dictionary::precompile) are kept as a set of their own, as many as the file has, and replaced whole by
// the next file's; any other pattern compiled goes to a bounded set that is emptied when full, so neither
// edited-away rules nor other lists pile up, and a large dictionary is never compiled again rule by rule.
class PatternCache {
public:
    using Patterns = std::unordered_map<std::string, platform::Regex>;

    Result<platform::Regex, std::string> get(const std::string& pattern)
    {
        if (auto found = find(pattern))
            return *found;
        auto compiled = compileNew(pattern);
        if (compiled) {
            std::lock_guard lock(m_mutex);
            if (m_others.size() >= kMaxOthers)
                m_others.clear();
            m_others.emplace(pattern, compiled.value());
        }
        return compiled;
    }

    std::optional<platform::Regex> find(const std::string& pattern) const
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_kept.find(pattern); it != m_kept.end())
            return it->second;
        if (auto it = m_others.find(pattern); it != m_others.end())
            return it->second;
        return std::nullopt;
    }

    // The patterns of the dictionary file's rules, to be kept in place of the ones kept so far.
    void keep(Patterns patterns)
    {
        std::lock_guard lock(m_mutex);
        m_kept.swap(patterns); // the ones replaced go once the lock is released
        for (auto it = m_others.begin(); it != m_others.end();)
            it = m_kept.contains(it->first) ? m_others.erase(it) : std::next(it);
    }

    static Result<platform::Regex, std::string> compileNew(const std::string& pattern)
    {
        platform::Regex::Options options;
        options.caseInsensitive = true;
        return platform::Regex::compile(pattern, options);
    }

private:
    static constexpr std::size_t kMaxOthers = 4096;
    mutable std::mutex m_mutex;
    Patterns m_kept;
    Patterns m_others;
};

PatternCache& patternCache()
{
    static PatternCache cache;
    return cache;
}

// Why a file that exists does not read as a list of rules: "cannot read <path>: <reason>".
std::optional<std::string> problemOf(const fs::path& file, const RulesRead& read)
{
    std::string reason;
    if (read.notRead) {
        reason = *read.notRead;
    } else if (read.skipped.size() == 1) {
        reason = "rule " + std::to_string(read.skipped.front()) + " is not a rule";
    } else if (!read.skipped.empty()) {
        reason = "rules";
        for (std::size_t i = 0; i < read.skipped.size(); ++i)
            reason += (i == 0 ? " " : ", ") + std::to_string(read.skipped[i]);
        reason += " are not rules";
    } else {
        return std::nullopt;
    }
    return "cannot read " + file.string() + ": " + reason;
}

bool missing(const fs::path& file)
{
    std::error_code ec;
    return fs::symlink_status(file, ec).type() == fs::file_type::not_found;
}

// The regular expression a rule (with a heard text) matches by.
std::string patternOf(const DictionaryRule& rule)
{
    return rule.isRegex ? rule.heard : "(?<!\\w)" + platform::Regex::escapePattern(rule.heard) + "(?!\\w)";
}

// Appends a text as a JSON string, as nlohmann::json writes it (UTF-8 kept, control characters escaped).
// False when the text is not valid UTF-8: its invalid bytes are then written as U+FFFD.
bool appendJSONString(std::string& out, const std::string& text)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return true;
    }
    try {
        out += nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return false;
    }
}

// The rules file's text for a list of rules, as nlohmann::json's dump(2) of {"rules": [...]} writes it
// (keys sorted), made directly: the tree of a large dictionary costs many times the text. `exact` is false
// when a text was not valid UTF-8 and had its invalid bytes replaced, so that the file reads back as
// other rules.
struct Encoded {
    std::string bytes;
    bool exact = true;
};

Encoded encode(const std::vector<DictionaryRule>& rules)
{
    if (rules.empty())
        return {"{\n  \"rules\": []\n}\n", true};
    Encoded encoded;
    std::string& out = encoded.bytes;
    out.reserve(64 + rules.size() * 96);
    out += "{\n  \"rules\": [";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const DictionaryRule& rule = rules[i];
        out += i == 0 ? "\n    {\n      \"heard\": " : ",\n    {\n      \"heard\": ";
        encoded.exact &= appendJSONString(out, rule.heard);
        out += rule.isRegex ? ",\n      \"isRegex\": true,\n      \"replace\": "
                            : ",\n      \"isRegex\": false,\n      \"replace\": ";
        encoded.exact &= appendJSONString(out, rule.replace);
        out += "\n    }";
    }
    out += "\n  ]\n}\n";
    return encoded;
}

// The queue that precompiles what a save wrote, off the saver's thread: a save must not wait for every
// pattern of a large dictionary. Only the latest list waits its turn; one replaced before it ran is not
// compiled.
class PrecompileQueue {
public:
    void add(std::shared_ptr<const ParseCache::Entry> saved)
    {
        {
            std::lock_guard lock(m_mutex);
            const bool queued = m_pending != nullptr;
            m_pending = std::move(saved);
            if (queued)
                return;
        }
        m_queue.async([this] {
            std::shared_ptr<const ParseCache::Entry> next;
            {
                std::lock_guard lock(m_mutex);
                next.swap(m_pending);
            }
            if (next)
                Dictionary::precompile(next->read.rules);
        });
    }

    void finish()
    {
        m_queue.sync([] {});
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<const ParseCache::Entry> m_pending;
    platform::SerialQueue m_queue{"app.orvane.dictionary"};
};

PrecompileQueue& precompileQueue()
{
    static PatternCache& cache = patternCache(); // made first, so it outlives the queue's last job
    (void)cache;
    static PrecompileQueue queue;
    return queue;
}

} // namespace

namespace DictionaryStore {

fs::path fileURL()
{
    const fs::path folder = platform::paths().applicationSupport() / "Orvane";
    platform::makePrivateDirectories(folder);
    return folder / "dictionary.json";
}

std::vector<DictionaryRule> rules()
{
    return readRules(fileURL()).rules;
}

Contents read()
{
    const fs::path file = fileURL();
    RulesRead read = readRules(file);
    if (read.notRead && missing(file))
        return {};
    return {std::move(read.rules), problemOf(file, read)};
}

std::optional<std::string> save(const std::vector<DictionaryRule>& rules)
{
    Encoded encoded = encode(rules);
    if (auto failure = platform::replaceConfigurationFile(fileURL(), encoded.bytes))
        return failure;
    auto saved = std::make_shared<ParseCache::Entry>(ParseCache::Entry{std::move(encoded.bytes), {rules, {}, {}}});
    if (encoded.exact)
        parseCache().keep(saved);
    precompileQueue().add(std::move(saved));
    return std::nullopt;
}

std::string biasPrompt()
{
    std::string prompt;
    std::size_t length = 0;
    for (const auto& rule : rules()) {
        if (rule.heard.empty())
            continue;
        const std::size_t added = platform::Text::length(rule.heard) + (prompt.empty() ? 0 : 2);
        if (length + added > kPromptLimit)
            break;
        if (!prompt.empty())
            prompt += ", ";
        prompt += rule.heard;
        length += added;
    }
    return prompt;
}

} // namespace DictionaryStore

std::vector<Dictionary::CompiledRule> Dictionary::compile(const std::vector<DictionaryRule>& rules)
{
    std::vector<CompiledRule> compiled;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto& rule = rules[i];
        if (rule.heard.empty())
            continue;
        auto expression = patternCache().get(patternOf(rule));
        if (!expression) {
            Log::write("dictionary rule " + std::to_string(i + 1) + " skipped: " + expression.error());
            continue;
        }
        compiled.push_back({std::move(expression).value(),
                            rule.isRegex ? rule.replace : platform::Regex::escapeTemplate(rule.replace), i,
                            rule.isRegex ? std::string() : platform::Text::foldCase(rule.heard)});
    }
    return compiled;
}

void Dictionary::precompile(const std::vector<DictionaryRule>& rules)
{
    // Silently: a pattern that does not compile is reported when a dictation compiles the rules.
    PatternCache& cache = patternCache();
    PatternCache::Patterns patterns;
    patterns.reserve(rules.size());
    for (const auto& rule : rules) {
        if (rule.heard.empty())
            continue;
        std::string pattern = patternOf(rule);
        if (patterns.contains(pattern))
            continue;
        auto expression = cache.find(pattern);
        if (!expression) {
            if (auto compiled = PatternCache::compileNew(pattern))
                expression = std::move(compiled).value();
        }
        if (expression)
            patterns.emplace(std::move(pattern), std::move(*expression));
    }
    cache.keep(std::move(patterns));
}

std::string Dictionary::apply(const std::vector<CompiledRule>& compiled, std::string_view text)
{
    if (compiled.empty())
        return std::string(text);
    platform::UnicodeText current(text);
    if (!current.usable())
        return std::string(text);
    std::optional<std::string> folded; // of current, made when a literal rule first needs it
    for (const auto& rule : compiled) {
        if (!rule.foldedLiteral.empty()) {
            if (!folded)
                folded = current.folded();
            if (folded->find(rule.foldedLiteral) == std::string::npos)
                continue;
        }
        auto replaced = rule.expression.replaceAll(current, rule.templ);
        if (replaced) {
            if (replaced.value())
                folded.reset();
        } else if (replaced.error() == platform::Regex::Failure::timedOut) {
            Log::write("dictionary rule " + std::to_string(rule.ruleIndex + 1) + " skipped: timed out");
        } else {
            Log::write("dictionary rule " + std::to_string(rule.ruleIndex + 1) + " skipped: matching failed");
        }
    }
    return current.utf8();
}

void Dictionary::finishPrecompiling()
{
    precompileQueue().finish();
}

std::optional<std::string> Dictionary::load(const fs::path& file)
{
    auto read = readRules(file);
    if (read.notRead)
        return problemOf(file, read);
    compiled = compile(read.rules);
    return std::nullopt;
}

} // namespace orvane
