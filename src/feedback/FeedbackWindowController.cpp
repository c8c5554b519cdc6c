#include "feedback/FeedbackWindowController.h"

#include "foundations/Log.h"

namespace orvane::FeedbackWindowController {

void show(const std::optional<std::string>&)
{
    // The window itself is not built yet; the call is kept so that every caller already reaches it.
    Log::write("feedback window not available yet");
}

} // namespace orvane::FeedbackWindowController
