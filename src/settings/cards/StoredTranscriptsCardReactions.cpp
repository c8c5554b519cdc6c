#include "settings/cards/StoredTranscriptsCardReactions.h"

#include <string>

#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "settings/cards/Reactions.h"

namespace orvane::StoredTranscriptsCardReactions {

void retentionChanged(std::int64_t days)
{
    Prefs::setHistoryRetentionDays(days);
    History::purge(days);
    Log::write("history retention set to " + std::to_string(days) + " days");
}

void openHistoryFolder()
{
    Reactions::open(History::directory());
}

} // namespace orvane::StoredTranscriptsCardReactions
