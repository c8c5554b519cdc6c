#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string_view>

#include "platform/posix/PosixPlatform.h"

namespace orvane::platform {

namespace {

constexpr char kOpener[] = "/usr/bin/xdg-open";

std::string fileName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The path of the process's executable as it was started; empty when the exe link cannot be read.
std::string executablePathIn(const std::string& folder)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return {};
    std::string_view path(target, static_cast<std::size_t>(length));
    // An executable replaced or removed since it was started (after an upgrade, say).
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.remove_suffix(deleted.size());
    return std::string(path);
}

// The file name of the process's executable; for kernel threads and processes whose exe link cannot be
// read, the command name the kernel keeps (at most 15 bytes). Empty when neither can be read, e.g.
// because the process has gone.
std::string executableNameIn(const std::string& folder)
{
    if (auto name = fileName(executablePathIn(folder)); !name.empty())
        return name;
    std::ifstream comm(folder + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool isPid(const char* name)
{
    if (*name == '\0')
        return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

} // namespace

std::string executableName(int pid)
{
    return executableNameIn("/proc/" + std::to_string(pid));
}

std::string executablePath(int pid)
{
    return executablePathIn("/proc/" + std::to_string(pid));
}

namespace {

class ProcWorkspace final : public Workspace {
public:
    ProcWorkspace(std::string identifier, std::string version)
        : m_identifier(std::move(identifier)), m_version(std::move(version)), m_launcher(makePosixProcessLauncher())
    {}

    // Every process whose /proc folder belongs to this user. A process that ends while the list is read
    // is left out.
    std::vector<RunningApplication> runningApplications() override
    {
        std::vector<RunningApplication> applications;
        std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
        if (!proc)
            return applications;
        const uid_t user = ::getuid();
        while (const dirent* entry = ::readdir(proc.get())) {
            if (!isPid(entry->d_name))
                continue;
            const std::string folder = std::string("/proc/") + entry->d_name;
            struct stat info {};
            if (::stat(folder.c_str(), &info) != 0 || info.st_uid != user)
                continue;
            auto name = executableNameIn(folder);
            if (name.empty())
                continue;
            applications.push_back({std::stoi(entry->d_name), name, name});
        }
        return applications;
    }

    // The active window and raising one are X11 desktop matters (EWMH); the X11 workspace supplies them.
    // /proc alone knows no front application and cannot activate one.
    std::optional<RunningApplication> frontApplication() override { return std::nullopt; }
    bool activate(int) override { return false; }

    // xdg-open takes no "--", so a target that starts with "-" would be read as one of its options: it is
    // refused (a file of such a name is opened by its absolute path, which starts with "/"). The handler
    // runs on its own; the launcher reaps it when it ends.
    bool open(const std::string& fileOrUrl) override
    {
        if (fileOrUrl.empty() || fileOrUrl.front() == '-')
            return false;
        return m_launcher->spawn({kOpener, {fileOrUrl}, std::nullopt, std::nullopt}).ok();
    }

    int processIdentifier() const override { return static_cast<int>(::getpid()); }
    std::string bundleIdentifier() const override { return m_identifier; }
    std::string shortVersion() const override { return m_version; }

private:
    std::string m_identifier;
    std::string m_version;
    std::shared_ptr<ProcessLauncher> m_launcher;
};

} // namespace

std::shared_ptr<Workspace> makeProcWorkspace(std::string identifier, std::string version)
{
    return std::make_shared<ProcWorkspace>(std::move(identifier), std::move(version));
}

} // namespace orvane::platform
