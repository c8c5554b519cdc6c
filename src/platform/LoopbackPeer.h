#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane::platform {

// Who listens on a TCP port of the loopback address. Any user of the machine may bind a free port on
// 127.0.0.1, so before audio or text goes to a local server, its client asks whether the listening socket
// belongs to this user; another user's listener would otherwise read what was meant for our own server.
namespace LoopbackPeer {

// One LISTEN-state socket of the kernel's socket table.
struct Listener {
    std::array<std::uint8_t, 16> address{}; // network byte order; an IPv4 address fills the first 4 bytes
    bool ipv6 = false;
    int port = 0;
    std::uint32_t uid = 0;

    bool operator==(const Listener&) const = default;
};

// The LISTEN-state entries of one socket table in the text form of Linux's /proc/net/tcp (ipv6 false) or
// /proc/net/tcp6 (ipv6 true). The header line, entries in any other state and lines that do not read as
// an entry are skipped. Addresses are read in this machine's byte order, as the kernel writes them. Pure.
std::vector<Listener> parseListeners(std::string_view table, bool ipv6);

// Whether a connection to 127.0.0.1 on the listener's port can reach it: it is bound to 127.0.0.1 or to
// the wildcard address (0.0.0.0, ::, ::ffff:127.0.0.1, ::ffff:0.0.0.0).
bool reachesIpv4Loopback(const Listener& listener);

struct Owner {
    enum class Kind {
        thisUser,  // every listener that 127.0.0.1:port reaches belongs to this user
        otherUser, // at least one belongs to another user (uid)
        nobody,    // nothing listens there: a connection would be refused
        unknown,   // the socket table cannot be read
    };
    Kind kind = Kind::unknown;
    std::uint32_t uid = 0; // otherUser: that user's id

    bool operator==(const Owner&) const = default;
};

// One datagram of the kernel's socket-diagnostics dump of listening TCP sockets (netlink messages
// holding an inet_diag_msg each, starting at an address aligned for a netlink header): its entries are
// added to `listeners`. done at the dump's end, failed on an error message or one too short to be an
// entry, more when further datagrams follow. Never reads past the datagram. Pure.
enum class DumpPart { more, done, failed };
DumpPart readDiagDatagram(std::string_view datagram, bool ipv6, std::vector<Listener>& listeners);

// The verdict for 127.0.0.1:port from the text of both tables and this user's id. Pure.
Owner ownerOf(int port, std::string_view tcp, std::string_view tcp6, std::uint32_t selfUid);

// The same for the running system (/proc/net/tcp and /proc/net/tcp6, read now) and this process's
// effective user. A missing tcp6 table (IPv6 switched off) counts as empty. Blocks briefly; any thread.
Owner ownerOf(int port);

} // namespace LoopbackPeer

} // namespace orvane::platform
