#include "platform/Http.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace orvane::platform {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool isLoopbackHost(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (equalsIgnoringAsciiCase(host, "localhost"))
        return true;
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::string HttpResponse::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringAsciiCase(key, name))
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
