#pragma once

#include <memory>

#include "platform/Speech.h"

namespace orvane::platform {

// On-device recognition with PocketSphinx and Debian's US-English model.
std::shared_ptr<Speech> makeSphinxSpeech();

} // namespace orvane::platform
