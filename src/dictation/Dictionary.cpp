#include "dictation/Dictionary.h"

#include <functional>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "foundations/Log.h"
#include "platform/Platform.h"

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

RulesRead decode(std::string_view text)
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
// expressions are kept by pattern text. Bounded so that edited-away rules do not pile up.
class PatternCache {
public:
    Result<platform::Regex, std::string> get(const std::string& pattern)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_patterns.find(pattern); it != m_patterns.end())
            return it->second;
        platform::Regex::Options options;
        options.caseInsensitive = true;
        auto compiled = platform::Regex::compile(pattern, options);
        if (compiled) {
            if (m_patterns.size() >= 4096)
                m_patterns.clear();
            m_patterns.emplace(pattern, compiled.value());
        }
        return compiled;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, platform::Regex> m_patterns;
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

bool save(const std::vector<DictionaryRule>& rules)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& rule : rules)
        list.push_back({{"heard", rule.heard}, {"isRegex", rule.isRegex}, {"replace", rule.replace}});
    const nlohmann::json root = {{"rules", std::move(list)}};
    const bool saved = !platform::replaceConfigurationFile(
        fileURL(), root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (saved)
        Dictionary::precompile(rules);
    return saved;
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
    for (const auto& rule : rules)
        if (!rule.heard.empty())
            patternCache().get(patternOf(rule));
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

std::optional<std::string> Dictionary::load(const fs::path& file)
{
    auto read = readRules(file);
    if (read.notRead)
        return problemOf(file, read);
    compiled = compile(read.rules);
    return std::nullopt;
}

} // namespace orvane
