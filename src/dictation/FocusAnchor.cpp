#include "dictation/FocusAnchor.h"

#include "dictation/AppFocus.h"
#include "platform/Platform.h"

namespace orvane {

std::optional<FocusAnchor> FocusAnchor::capture(const std::optional<platform::RunningApplication>& app)
{
    if (!app || AppFocus::hasTerminated(*app) || AppFocus::isThisApplication(*app))
        return std::nullopt;
    auto element = platform::accessibility().focusedElement(app->pid);
    if (!element)
        return std::nullopt;
    return FocusAnchor{app->pid, std::move(*element)};
}

} // namespace orvane
