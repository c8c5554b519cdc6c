#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>

#include "platform/posix/PosixPlatform.h"

namespace fs = std::filesystem;

namespace orvane::platform {

namespace {

// An absolute path from the environment, or nothing (XDG says relative values are to be ignored).
std::optional<fs::path> absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

fs::path homeFolder()
{
    if (auto home = absoluteFromEnvironment("HOME"))
        return *home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// The system's temporary folder ($TMPDIR when it names a folder), else /tmp.
fs::path systemTemp()
{
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec || folder.empty())
        return "/tmp";
    return folder;
}

// A folder of ours that only we can enter: created 0700, and refused when it is a link, someone else's,
// or open to others (then a fresh unique folder is made instead).
fs::path privateFolder(const fs::path& wanted)
{
    ::mkdir(wanted.c_str(), 0700);
    struct stat st {};
    if (::lstat(wanted.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
        return wanted;
    std::string templ = (systemTemp() / "orvane-XXXXXX").string();
    if (::mkdtemp(templ.data()))
        return templ;
    return wanted;
}

class XdgPaths final : public Paths {
public:
    XdgPaths()
        : m_home(homeFolder()), m_data(absoluteFromEnvironment("XDG_DATA_HOME").value_or(m_home / ".local" / "share")),
          m_config(absoluteFromEnvironment("XDG_CONFIG_HOME").value_or(m_home / ".config") / "orvane"),
          m_runtime(absoluteFromEnvironment("XDG_RUNTIME_DIR"))
    {}

    fs::path home() const override { return m_home; }
    fs::path applicationSupport() const override { return m_data; }
    fs::path config() const override { return m_config; }
    std::optional<fs::path> resources() const override
    {
        std::error_code ec;
        const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path() / "resources";
        if (ec || !fs::is_directory(folder, ec))
            return std::nullopt;
        return folder;
    }
    fs::path privateTemp() const override
    {
        std::call_once(m_tempOnce, [this] {
            m_temp = m_runtime ? privateFolder(*m_runtime / "orvane")
                               : privateFolder(systemTemp() / ("orvane-" + std::to_string(::getuid())));
        });
        return m_temp;
    }

private:
    fs::path m_home, m_data, m_config;
    std::optional<fs::path> m_runtime;
    mutable std::once_flag m_tempOnce;
    mutable fs::path m_temp;
};

} // namespace

std::shared_ptr<Paths> makeXdgPaths()
{
    return std::make_shared<XdgPaths>();
}

} // namespace orvane::platform
