#include "dictation/FocusAnchor.h"

namespace orvane {

std::optional<FocusAnchor> FocusAnchor::capture(const std::optional<platform::RunningApplication>&)
{
    return std::nullopt;
}

} // namespace orvane
