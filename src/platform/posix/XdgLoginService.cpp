#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Paths.h"
#include "platform/posix/PosixPlatform.h"

namespace fs = std::filesystem;

namespace orvane::platform {

namespace {

constexpr const char* kEntryName = "orvane.desktop";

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
    XdgLoginService(fs::path folder, std::string program) : m_folder(std::move(folder)), m_program(std::move(program))
    {}

    bool isRegistered() override
    {
        std::ifstream in(entry(), std::ios::binary);
        if (!in)
            return false;
        std::ostringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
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
        if (!replaceFileAtomically(entry(), content))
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

    fs::path m_folder;
    std::string m_program;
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

std::shared_ptr<LoginService> makeXdgLoginService(fs::path autostartFolder, std::string program)
{
    return std::make_shared<XdgLoginService>(std::move(autostartFolder), std::move(program));
}

std::shared_ptr<LoginService> makeXdgLoginService()
{
    // Paths::config() is the folder "orvane" in the XDG config folder; autostart entries sit beside it.
    const fs::path autostart = makeXdgPaths()->config().parent_path() / "autostart";
    return makeXdgLoginService(autostart, executablePath(::getpid()));
}

} // namespace orvane::platform
