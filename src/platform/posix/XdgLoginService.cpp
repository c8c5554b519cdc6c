#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>

#include "platform/Paths.h"
#include "platform/posix/PosixPlatform.h"

namespace fs = std::filesystem;

namespace orvane::platform {

namespace {

constexpr const char* kEntryName = "orvane.desktop";
// A desktop entry is a few hundred bytes; one past this size is not an entry.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The value of `key` in the [Desktop Entry] group, as written (no unescaping: only plain words are read).
std::optional<std::string> entryValue(const std::string& content, std::string_view key)
{
    std::istringstream in(content);
    bool inMainGroup = false;
    for (std::string line; std::getline(in, line);) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        if (t[0] == '[') {
            inMainGroup = t == "[Desktop Entry]";
            continue;
        }
        const auto eq = t.find('=');
        if (!inMainGroup || eq == std::string::npos)
            continue;
        if (trim(std::string_view(t).substr(0, eq)) == key)
            return trim(std::string_view(t).substr(eq + 1));
    }
    return std::nullopt;
}

class XdgLoginService final : public LoginService {
public:
    XdgLoginService(fs::path folder, std::string program, std::function<void(const std::string&)> report)
        : m_folder(std::move(folder)), m_program(std::move(program)), m_report(std::move(report))
    {}

    bool isRegistered() override
    {
        auto content = readConfigurationFile(entry(), kMaxEntryBytes);
        if (!content) {
            noteUnreadable(content.error());
            return false;
        }
        m_unreadable.reset();
        const std::string& text = content.value();
        if (entryValue(text, "Hidden") == "true")
            return false;
        if (entryValue(text, "X-GNOME-Autostart-enabled") == "false")
            return false;
        return entryValue(text, "Type") == "Application" && entryValue(text, "Exec").has_value();
    }

    std::optional<std::string> registerItem() override
    {
        if (m_program.empty() || m_program.front() != '/')
            return "the program's own path cannot be read";
        const auto exec = desktopExecValue(m_program);
        if (!exec)
            return "the program's path cannot be written into a desktop entry";
        makePrivateDirectories(m_folder);
        const std::string content = "[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Name=Orvane\n"
                                    "Comment=Push-to-talk dictation\n"
                                    "Exec=" +
                                    *exec +
                                    "\n"
                                    "Terminal=false\n"
                                    "X-GNOME-Autostart-enabled=true\n";
        // Through a link to the user's own entry, which stays a link; anything else that is there (a FIFO,
        // a link to nothing or to a device) is replaced by the entry.
        const auto target = configurationFileTarget(entry());
        if (!replaceFileAtomically(target ? target.value() : entry(), content))
            return "cannot write " + entry().string() + ": " + std::strerror(errno);
        return std::nullopt;
    }

    std::optional<std::string> unregisterItem() override
    {
        if (::unlink(entry().c_str()) != 0 && errno != ENOENT)
            return "cannot remove " + entry().string() + ": " + std::strerror(errno);
        return std::nullopt;
    }

private:
    fs::path entry() const { return m_folder / kEntryName; }

    // Every opening of the settings window asks again: the same reason is said once, until the entry reads.
    void noteUnreadable(const FileReadError& error)
    {
        // No entry breaks the run as a readable one does.
        if (error.kind == FileReadError::Kind::missing) {
            m_unreadable.reset();
            return;
        }
        if (m_unreadable == error.reason)
            return;
        m_unreadable = error.reason;
        if (m_report)
            m_report("autostart entry " + entry().string() + " not read: " + error.reason);
    }

    fs::path m_folder;
    std::string m_program;
    std::function<void(const std::string&)> m_report;
    std::optional<std::string> m_unreadable; // the reason said last
};

} // namespace

std::optional<std::string> desktopExecValue(const std::string& program)
{
    // The quoting rule of Exec= first: one argument in double quotes, the four reserved characters escaped.
    std::string quoted = "\"";
    for (const char c : program) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%'; // "%%" is a literal percent sign, not a field code
        quoted += c;
    }
    quoted += '"';
    // Then the escapes of a string value, which a reader undoes before it unquotes.
    std::string value;
    for (const char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::shared_ptr<LoginService> makeXdgLoginService(fs::path autostartFolder, std::string program,
                                                  std::function<void(const std::string&)> report)
{
    return std::make_shared<XdgLoginService>(std::move(autostartFolder), std::move(program), std::move(report));
}

std::shared_ptr<LoginService> makeXdgLoginService(std::function<void(const std::string&)> report)
{
    // Paths::config() is the folder "orvane" in the XDG config folder; autostart entries sit beside it.
    const fs::path autostart = makeXdgPaths()->config().parent_path() / "autostart";
    return makeXdgLoginService(autostart, executablePath(::getpid()), std::move(report));
}

} // namespace orvane::platform
