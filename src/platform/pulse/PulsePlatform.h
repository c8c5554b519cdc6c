#pragma once

#include <memory>

#include "platform/Audio.h"

namespace orvane::platform {

// Microphone capture through the PulseAudio client API (PipeWire serves it too).
std::shared_ptr<Audio> makePulseAudio();

} // namespace orvane::platform
