#include "foundations/KeyRecording.h"

#include "platform/Platform.h"

namespace orvane::KeyRecording {

namespace {

// Captures under way; several recorders may wait at once.
int captures = 0;

} // namespace

void begin()
{
    if (++captures == 1)
        platform::notifications().post(changed);
}

void end()
{
    if (captures == 0)
        return;
    if (--captures == 0)
        platform::notifications().post(changed);
}

bool active()
{
    return captures > 0;
}

} // namespace orvane::KeyRecording
