#include "foundations/KeyRecording.h"

#include "platform/Platform.h"

namespace orvane::KeyRecording {

namespace {

// Captures under way; several recorders may wait at once.
int captures = 0;
std::optional<std::int64_t> lastEndingKey;

} // namespace

void begin()
{
    if (++captures == 1)
        platform::notifications().post(changed);
}

void end(std::optional<std::int64_t> key)
{
    if (captures == 0)
        return;
    lastEndingKey = key;
    if (--captures == 0)
        platform::notifications().post(changed);
}

bool active()
{
    return captures > 0;
}

std::optional<std::int64_t> endingKey()
{
    return lastEndingKey;
}

bool isLockKey(std::int64_t keyCode)
{
    return keyCode == 57 || keyCode == 71;
}

} // namespace orvane::KeyRecording
