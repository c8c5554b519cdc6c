#include "settings/cards/InsertCardReactions.h"

#include <string>

#include "foundations/CaseNames.h"
#include "foundations/Log.h"

namespace orvane::InsertCardReactions {

void insertModeChanged(InsertMode mode)
{
    Prefs::setInsertMode(mode);
    Log::write("insert mode changed to " + std::string(caseName(mode)));
}

void restoreClipboardChanged(bool restore)
{
    Prefs::setRestoreClipboard(restore);
}

} // namespace orvane::InsertCardReactions
