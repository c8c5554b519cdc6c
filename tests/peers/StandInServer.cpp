#include "StandInServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <system_error>

#include "platform/Platform.h"

namespace orvane::test {

namespace fs = std::filesystem;

std::string installStandInServer(const fs::path& root, const fs::path& sourceDir)
{
    std::error_code ec;
    fs::create_directories(root / "resources", ec);
    fs::copy_file(sourceDir / "resources" / "asr-server.py", root / "resources" / "asr-server.py",
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
        return "cannot copy the stand-in server: " + ec.message();
    const fs::path home = root / "home";
    fs::create_directories(home, ec);
    platform::ProcessSpec setup;
    setup.executable = (sourceDir / "tools" / "setup-asr.sh").string();
    setup.environment = std::map<std::string, std::string>{{"HOME", home.string()}, {"PATH", "/usr/bin:/bin"}};
    const auto ran = platform::processes().run(setup);
    if (!ran.ok())
        return ran.error();
    if (ran.value().exitStatus != 0)
        return "tools/setup-asr.sh failed: " + ran.value().output;
    return {};
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace orvane::test
