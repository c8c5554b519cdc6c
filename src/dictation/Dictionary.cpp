#include "dictation/Dictionary.h"

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "foundations/Log.h"
#include "foundations/Records.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace orvane {

namespace {

constexpr std::size_t kPromptLimit = 200;

std::optional<std::vector<DictionaryRule>> decode(std::string_view text)
{
    auto root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    auto list = root.find("rules");
    if (list == root.end() || !list->is_array())
        return std::nullopt;
    std::vector<DictionaryRule> rules;
    for (const auto& item : *list) {
        if (!item.is_object())
            return std::nullopt;
        auto heard = item.find("heard"), replace = item.find("replace"), isRegex = item.find("isRegex");
        if (heard == item.end() || !heard->is_string() || replace == item.end() || !replace->is_string() ||
            isRegex == item.end() || !isRegex->is_boolean())
            return std::nullopt;
        rules.emplace_back(heard->get<std::string>(), replace->get<std::string>(), isRegex->get<bool>());
    }
    return rules;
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
    auto text = readWholeFile(fileURL());
    if (!text)
        return {};
    return decode(*text).value_or(std::vector<DictionaryRule>{});
}

bool save(const std::vector<DictionaryRule>& rules)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& rule : rules)
        list.push_back({{"heard", rule.heard}, {"isRegex", rule.isRegex}, {"replace", rule.replace}});
    const nlohmann::json root = {{"rules", std::move(list)}};
    const bool saved = platform::replaceFileAtomically(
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
    auto text = readWholeFile(file);
    if (!text)
        return "cannot read " + file.string();
    auto rules = decode(*text);
    if (!rules)
        return "cannot decode " + file.string();
    compiled = compile(*rules);
    return std::nullopt;
}

} // namespace orvane
