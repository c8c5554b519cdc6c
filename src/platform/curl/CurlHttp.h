#pragma once

#include <memory>
#include <string>

#include "platform/Http.h"

namespace orvane::platform {

// Options of one HTTP client object; they apply to every request it sends.
struct CurlOptions {
    // A PEM file of certificate authorities trusted in addition to the system's (tests, whose HTTPS servers
    // on 127.0.0.1 carry certificates of a test authority). Certificates are verified either way. Empty:
    // the system's authorities only.
    std::string extraCaFile;
};

// HTTP over libcurl.
std::shared_ptr<Http> makeCurlHttp(CurlOptions options = {});

} // namespace orvane::platform
