#include "settings/cards/DiagnosticsCardReactions.h"

#include <filesystem>

#include "foundations/Log.h"
#include "platform/Platform.h"
#include "settings/cards/Reactions.h"

namespace orvane::DiagnosticsCardReactions {

void openLog()
{
    const std::filesystem::path file = Log::directory() / "orvane.log";
    // The log file itself, as its writer keeps it: a link planted at the path is neither followed nor
    // handed to the opener, which would show what it leads to.
    if (const auto problem = platform::ensureOwnRegularFile(file)) {
        Log::write("log not opened: " + *problem);
        return;
    }
    Reactions::open(file);
}

} // namespace orvane::DiagnosticsCardReactions
