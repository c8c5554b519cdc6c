// Placeholder: replaced by the PocketSphinx backend.
#include "platform/sphinx/SphinxPlatform.h"

namespace orvane::platform {
std::shared_ptr<Speech> makeSphinxSpeech() { return nullptr; }
} // namespace orvane::platform
