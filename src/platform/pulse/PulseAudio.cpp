// Placeholder: replaced by the PulseAudio backend.
#include "platform/pulse/PulsePlatform.h"

namespace orvane::platform {
std::shared_ptr<Audio> makePulseAudio() { return nullptr; }
} // namespace orvane::platform
