#include "settings/cards/RewriteCardReactions.h"

#include <filesystem>

#include "dictation/Dictionary.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "settings/cards/Reactions.h"

namespace orvane::RewriteCardReactions {

void rewriteEngineSelected(const std::string& id)
{
    Prefs::setRewriteEngine(id);
    Log::write("rewrite engine selected: " + id);
}

void budgetChanged(std::int64_t milliseconds)
{
    Prefs::setRewriteBudgetMS(milliseconds);
}

void stripFillersChanged(bool on)
{
    Prefs::setStripFillers(on);
}

void spokenPunctuationChanged(bool on)
{
    Prefs::setSpokenPunctuation(on);
}

void autoCapitalizeChanged(bool on)
{
    Prefs::setAutoCapitalize(on);
}

void trailingPeriodChanged(bool on)
{
    Prefs::setTrailingPeriod(on);
}

void openDictionaryFile()
{
    const std::filesystem::path file = DictionaryStore::fileURL();
    if (!Reactions::somethingAt(file))
        DictionaryStore::save({DictionaryRule("example phrase", "Example Phrase", false)});
    Reactions::open(file);
}

} // namespace orvane::RewriteCardReactions
