#include "platform/LoopbackPeer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace orvane::platform::LoopbackPeer {

namespace {

// The kernel's number for TCP_LISTEN, as the "st" column shows it.
constexpr std::string_view kListenState = "0A";

// The first `count` whitespace-separated fields of a line; fewer when the line has fewer.
template <std::size_t count> std::size_t fields(std::string_view line, std::array<std::string_view, count>& out)
{
    std::size_t found = 0;
    std::size_t i = 0;
    while (found < count && i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out[found++] = line.substr(start, i - start);
    }
    return found;
}

template <class T> std::optional<T> number(std::string_view text, int base)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// "0100007F:1F90": the address as 32-bit words in this machine's byte order (the kernel prints the
// in-memory network-order words with %08X), the port in plain hexadecimal.
std::optional<Listener> readLocalAddress(std::string_view text, bool ipv6)
{
    const std::size_t colon = text.find(':');
    const std::size_t digits = ipv6 ? 32 : 8;
    if (colon != digits || text.size() != colon + 5)
        return std::nullopt;
    Listener listener;
    listener.ipv6 = ipv6;
    for (std::size_t word = 0; word < digits / 8; ++word) {
        const auto value = number<std::uint32_t>(text.substr(word * 8, 8), 16);
        if (!value)
            return std::nullopt;
        std::memcpy(listener.address.data() + word * 4, &*value, 4);
    }
    const auto port = number<unsigned>(text.substr(colon + 1), 16);
    if (!port)
        return std::nullopt;
    listener.port = static_cast<int>(*port);
    return listener;
}

// The whole of a /proc file: its size is not known before it is read, so it is read until the end.
std::optional<std::string> readFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    std::size_t used = 0;
    for (;;) {
        if (text.size() - used < 65536)
            text.resize(used + 262144);
        const ssize_t count = ::read(fd, text.data() + used, text.size() - used);
        if (count > 0) {
            used += static_cast<std::size_t>(count);
        } else if (count == 0 || errno != EINTR) {
            const bool failed = count < 0;
            ::close(fd);
            if (failed)
                return std::nullopt;
            text.resize(used);
            return text;
        }
    }
}

} // namespace

std::vector<Listener> parseListeners(std::string_view table, bool ipv6)
{
    std::vector<Listener> listeners;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == table.npos ? std::string_view() : table.substr(end + 1);

        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
        std::array<std::string_view, 10> f;
        if (fields(line, f) < f.size() || f[0].back() != ':' || f[3] != kListenState)
            continue;
        auto listener = readLocalAddress(f[1], ipv6);
        const auto uid = number<std::uint32_t>(f[7], 10);
        if (!listener || !uid)
            continue;
        listener->uid = *uid;
        listeners.push_back(*listener);
    }
    return listeners;
}

bool reachesIpv4Loopback(const Listener& listener)
{
    const auto& a = listener.address;
    auto isV4Loopback = [](const std::uint8_t* b) { return b[0] == 127 && b[1] == 0 && b[2] == 0 && b[3] == 1; };
    auto isV4Any = [](const std::uint8_t* b) { return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0; };
    if (!listener.ipv6)
        return isV4Loopback(a.data()) || isV4Any(a.data());
    bool zeroPrefix = true;
    for (int i = 0; i < 10; ++i)
        zeroPrefix = zeroPrefix && a[i] == 0;
    if (!zeroPrefix)
        return false;
    if (a[10] == 0 && a[11] == 0)
        return isV4Any(a.data() + 12); // "::" (a dual-stack socket takes IPv4 connections too)
    if (a[10] == 0xff && a[11] == 0xff)
        return isV4Loopback(a.data() + 12) || isV4Any(a.data() + 12);
    return false;
}

namespace {

Owner verdict(int port, const std::vector<Listener>& listeners, std::uint32_t selfUid)
{
    bool found = false;
    for (const Listener& listener : listeners) {
        if (listener.port != port || !reachesIpv4Loopback(listener))
            continue;
        if (listener.uid != selfUid)
            return Owner{Owner::Kind::otherUser, listener.uid};
        found = true;
    }
    return Owner{found ? Owner::Kind::thisUser : Owner::Kind::nobody, 0};
}

// The listening TCP sockets of one address family, from the kernel's socket-diagnostics interface. It
// walks the listening sockets only, where /proc/net/tcp formats every socket of the machine (TIME_WAIT
// ones included) and takes milliseconds on a busy machine. Nothing when the interface cannot be used.
std::optional<std::vector<Listener>> kernelListeners(int family)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const timeval limit{0, 500'000}; // a dump that stalls is not waited for
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = static_cast<std::uint8_t>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::nullopt;

    std::vector<Listener> listeners;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        switch (
            readDiagDatagram(std::string_view(buffer, static_cast<std::size_t>(n)), family == AF_INET6, listeners)) {
        case DumpPart::done:
            return listeners;
        case DumpPart::failed:
            return std::nullopt;
        case DumpPart::more:
            break;
        }
    }
}

} // namespace

DumpPart readDiagDatagram(std::string_view datagram, bool ipv6, std::vector<Listener>& listeners)
{
    // The length stays a signed int, as the macros are documented to take it: NLMSG_NEXT subtracts the
    // aligned length of each message, which goes below zero after a last message whose length is not a
    // multiple of 4, and NLMSG_OK must then see a negative length to stop.
    int remaining = static_cast<int>(std::min<std::size_t>(datagram.size(), 1 << 30));
    for (const auto* h = reinterpret_cast<const nlmsghdr*>(datagram.data()); NLMSG_OK(h, remaining);
         h = NLMSG_NEXT(h, remaining)) {
        if (h->nlmsg_type == NLMSG_DONE)
            return DumpPart::done;
        if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return DumpPart::failed;
        inet_diag_msg entry;
        std::memcpy(&entry, NLMSG_DATA(h), sizeof entry);
        Listener listener;
        listener.ipv6 = ipv6;
        std::memcpy(listener.address.data(), entry.id.idiag_src, ipv6 ? 16 : 4);
        listener.port = ntohs(entry.id.idiag_sport);
        listener.uid = entry.idiag_uid;
        listeners.push_back(listener);
    }
    return DumpPart::more;
}

Owner ownerOf(int port, std::string_view tcp, std::string_view tcp6, std::uint32_t selfUid)
{
    std::vector<Listener> listeners = parseListeners(tcp, false);
    for (const Listener& listener : parseListeners(tcp6, true))
        listeners.push_back(listener);
    return verdict(port, listeners, selfUid);
}

Owner ownerOf(int port)
{
    if (auto listeners = kernelListeners(AF_INET)) {
        // A kernel without IPv6 has no IPv6 listeners.
        if (auto six = kernelListeners(AF_INET6))
            listeners->insert(listeners->end(), six->begin(), six->end());
        return verdict(port, *listeners, ::geteuid());
    }
    const auto tcp = readFile("/proc/net/tcp");
    if (!tcp)
        return Owner{Owner::Kind::unknown, 0};
    const auto tcp6 = readFile("/proc/net/tcp6");
    return ownerOf(port, *tcp, tcp6 ? std::string_view(*tcp6) : std::string_view(), ::geteuid());
}

} // namespace orvane::platform::LoopbackPeer
