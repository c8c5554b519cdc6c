#include "settings/cards/DictionaryEditing.h"

#include <algorithm>

#include "foundations/Log.h"
#include "platform/Text.h"

namespace orvane::DictionaryEditing {

namespace {

Outcome notSaved(std::vector<DictionaryRule> rules, std::string reason)
{
    Log::write("dictionary not saved: " + reason);
    return {std::move(rules), std::move(reason)};
}

Outcome save(std::vector<DictionaryRule> rules)
{
    const auto failure = DictionaryStore::save(rules);
    if (!failure) {
        Log::write("dictionary saved " + std::to_string(rules.size()) + " rules");
        return {std::move(rules), std::nullopt};
    }
    // The file was left as it was: the card shows its list again.
    return notSaved(DictionaryStore::read().rules,
                    "cannot write " + DictionaryStore::fileURL().string() + ": " + *failure);
}

} // namespace

Outcome current()
{
    auto contents = DictionaryStore::read();
    return {std::move(contents.rules), std::move(contents.unwritable)};
}

std::optional<DictionaryRule> ruleFrom(std::string_view heard, std::string_view replace)
{
    std::string h = platform::Text::trimSpacesAndTabs(heard), r = platform::Text::trimSpacesAndTabs(replace);
    if (h.empty() || r.empty())
        return std::nullopt;
    return DictionaryRule(std::move(h), std::move(r), false);
}

Outcome add(const DictionaryRule& rule)
{
    auto contents = DictionaryStore::read();
    if (contents.unwritable)
        return notSaved(std::move(contents.rules), *contents.unwritable);
    contents.rules.push_back(rule);
    return save(std::move(contents.rules));
}

Outcome remove(const DictionaryRule& rule)
{
    auto contents = DictionaryStore::read();
    if (contents.unwritable)
        return notSaved(std::move(contents.rules), *contents.unwritable);
    auto found = std::find(contents.rules.begin(), contents.rules.end(), rule);
    if (found == contents.rules.end())
        return {std::move(contents.rules), std::nullopt};
    contents.rules.erase(found);
    return save(std::move(contents.rules));
}

} // namespace orvane::DictionaryEditing
