// The kit's one question to the desktop, asked through the platform workspace.
#include "foundations/kit/GlassBackdrop.h"
#include "platform/Platform.h"

namespace orvane {

bool compositingManagerRuns()
{
    return platform::services().workspace && platform::workspace().compositingManagerRuns();
}

} // namespace orvane
