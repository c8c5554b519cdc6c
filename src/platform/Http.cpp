#include "platform/Http.h"

#include <algorithm>
#include <cctype>

namespace orvane::platform {

std::string HttpResponse::header(std::string_view name) const
{
    auto same = [&](const std::string& candidate) {
        return std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    for (const auto& [key, value] : headers)
        if (same(key))
            return value;
    return {};
}

std::string HttpError::description() const
{
    switch (kind) {
    case Kind::timedOut:
        return "The request timed out.";
    case Kind::cannotConnect:
        return "Could not connect to the server.";
    case Kind::invalidURL:
        return "unsupported URL";
    case Kind::transport:
        break;
    }
    return message.empty() ? "The network connection was lost." : message;
}

} // namespace orvane::platform
