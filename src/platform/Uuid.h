#pragma once

#include <string>

namespace orvane::platform {

// A new random (version 4) UUID in its standard 36-character text form, upper-case hexadecimal with
// hyphens (E621E1F8-C36C-495A-93FC-0C247A3E6E5F). Drawn from the kernel's random source. Any thread.
std::string newUUID();

} // namespace orvane::platform
