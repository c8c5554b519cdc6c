#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Result.h"

namespace orvane::platform {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutSeconds = 10.0; // the whole exchange, connection included
};

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // names as received
    std::string body;

    // The first header of that name, compared without regard to case; empty when absent.
    std::string header(std::string_view name) const;
};

// A transport failure: no HTTP response arrived. A response with any status is not an error.
struct HttpError {
    enum class Kind { timedOut, cannotConnect, invalidURL, transport };
    Kind kind = Kind::transport;
    std::string message; // the library's own words
    // The text a user may see, e.g. "The request timed out."
    std::string description() const;
};

using HttpResult = Result<HttpResponse, HttpError>;

// The most a reply's body may bring (curl bounds its header block itself): every peer of the system answers
// with a few kilobytes (a transcript, a rewrite, a model list, an install state). A larger reply fails as
// a transport error whose message is "reply too large", and nothing of it reaches the caller.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;

// True when a and b are the same text but for the case of ASCII letters (header names, host names).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// 127.0.0.0/8, ::1 (bracketed or not, also as an IPv4-mapped address) and "localhost" in any letter case.
bool isLoopbackHost(std::string_view host);

// HTTP client. Requests never go through a proxy for a loopback host, never follow redirects and never
// take a reply larger than kMaxReplyBytes.
class Http {
public:
    virtual ~Http() = default;
    // Blocks the calling thread until the response or the time-out. Any thread.
    virtual HttpResult send(const HttpRequest& request) = 0;
    // Runs the request off the calling thread and calls completion on the main loop. Any thread.
    virtual void sendAsync(HttpRequest request, std::function<void(HttpResult)> completion) = 0;
};

} // namespace orvane::platform
