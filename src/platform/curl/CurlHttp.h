#pragma once

#include <memory>

#include "platform/Http.h"

namespace orvane::platform {

// HTTP over libcurl.
std::shared_ptr<Http> makeCurlHttp();

} // namespace orvane::platform
