#pragma once

#include <string>
#include <vector>

namespace orvane {

// Other dictation applications that listen for the same kind of key hold. Only observes them.
namespace DictationConflict {

// The display names, in table order, of the known dictation applications running now; empty when none.
std::vector<std::string> running();

} // namespace DictationConflict

} // namespace orvane
