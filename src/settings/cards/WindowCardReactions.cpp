#include "settings/cards/WindowCardReactions.h"

#include <string>

#include "foundations/CaseNames.h"
#include "foundations/Log.h"
#include "foundations/Neon.h"

namespace orvane::WindowCardReactions {

void textSizeChanged(WindowTextSize size)
{
    Type::setScale(scaleFactor(size));
    Prefs::setWindowTextSize(size);
    Log::write("text size changed to " + std::string(caseName(size)));
}

} // namespace orvane::WindowCardReactions
