#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Defaults.h"
#include "platform/LoginService.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Workspace.h"

namespace orvane::platform {

// XDG Base Directory rules, read from the environment once, at construction. The private temp folder is
// "$XDG_RUNTIME_DIR/orvane", else "orvane-<uid>" in the system's temp folder ($TMPDIR when it names a
// folder, else /tmp).
std::shared_ptr<Paths> makeXdgPaths();

// Values in one JSON file, loaded at construction and rewritten atomically (temporary file + rename,
// mode 0600) on every change. Data values are written as {"$data": base64} so their type survives.
// The file may be a link to the user's own regular file, which is read and written through (the link
// stays); any other link is a file that cannot be read. A write that fails (a full disk) is said to
// `report` as "preferences not saved: <reason>", once for each cause in a row; the values stay in memory
// and are written with the next change or synchronize().
// A missing file starts an empty store. A file that cannot be read (it does not parse, nests deeper than
// 64 levels, is larger than 16 MiB, is not a regular file) is first moved aside to
// "<name>.unreadable-<UTC stamp>" (0600, beside it) and the store starts empty; `report` hears
// "<name> could not be read (<reason>); kept as <kept name>". When it cannot be moved either, the store
// never writes over it. `report` also hears of a value nested too deep to be saved; it may be empty.
// The time stamp comes from platform::clock(), which must be installed.
std::shared_ptr<Defaults> makeFileDefaults(std::string path, std::function<void(const std::string&)> report = {});

// posix_spawn, no shell. Children that end are reaped.
std::shared_ptr<ProcessLauncher> makePosixProcessLauncher();

// Running applications from /proc (every process of this user). identifier and version describe this
// application. The front application and activation need the X11 desktop and are not offered here.
// The file name of a process's executable (without a " (deleted)" mark), else the command name the kernel
// keeps; empty when neither can be read (the process has gone, or belongs to another user).
std::string executableName(int pid);
// The path of a process's executable as it was started, without the " (deleted)" mark that /proc shows
// once the file was replaced or removed; empty when it cannot be read.
std::string executablePath(int pid);

std::shared_ptr<Workspace> makeProcWorkspace(std::string identifier, std::string version);

// The login item as an XDG autostart entry: the desktop entry "orvane.desktop" in `autostartFolder`,
// starting `program` (an absolute path). It counts as registered while that file exists and the desktop is
// not told to skip it (no "Hidden=true", no "X-GNOME-Autostart-enabled=false"). The entry is read as a
// configuration file (readConfigurationFile, at most 64 KiB): one that is there but cannot be read (a FIFO,
// a device, a link to anything but the user's own regular file, a larger file) is not registered, and
// `report` (which may be empty) hears "autostart entry <path> not read: <reason>" once for each reason in a
// row. Registering writes the entry atomically with mode 0600, through a link to the user's own file
// (the link stays), else over whatever is at the path; unregistering removes what is at the path.
std::shared_ptr<LoginService> makeXdgLoginService(std::filesystem::path autostartFolder, std::string program,
                                                  std::function<void(const std::string&)> report = {});
// The same for this user and this program: $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) and the
// running executable (executablePath of this process, so a binary replaced by an upgrade is still named
// by its path).
std::shared_ptr<LoginService> makeXdgLoginService(std::function<void(const std::string&)> report = {});

// The Exec= value that starts `program` with no arguments, quoted by the Desktop Entry rules: the path in
// double quotes with " ` $ and \ escaped by a backslash, "%" doubled, and then the string escapes of the
// file format applied (so a literal backslash becomes four). Nothing for a path holding a control character,
// which an Exec= line cannot carry.
std::optional<std::string> desktopExecValue(const std::string& program);

} // namespace orvane::platform
