#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace orvane::platform {

// Where the system keeps its files. Every folder returned exists or is created on demand by the caller.
class Paths {
public:
    virtual ~Paths() = default;
    // The user's home folder.
    virtual std::filesystem::path home() const = 0;
    // The user domain's application-support folder ($XDG_DATA_HOME, else ~/.local/share). The system's own
    // folder "Orvane" lives inside it.
    virtual std::filesystem::path applicationSupport() const = 0;
    // The folder of the preferences file ($XDG_CONFIG_HOME/orvane, else ~/.config/orvane).
    virtual std::filesystem::path config() const = 0;
    // A temporary folder only this user can enter (mode 0700), created when missing.
    virtual std::filesystem::path privateTemp() const = 0;
    // The application's resources folder (the local transcription server's script lives there): the folder
    // "resources" beside the program; nothing when there is none.
    virtual std::optional<std::filesystem::path> resources() const = 0;
};

// Creates a folder and its missing parents with mode 0700 (the user's private data); an error is ignored.
void makePrivateDirectories(const std::filesystem::path& folder);

// Replaces a file's content: the bytes go to a temporary file beside it (with `mode`, the new file's
// permission bits), which is then renamed over it, and the folder is synced, so a crash leaves the old or
// the new file and never half of one. False when nothing changed, with errno saying why.
bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes, unsigned mode = 0600);

// Why a stored file could not be read.
struct FileReadError {
    enum class Kind { missing, notRegular, tooLarge, failed };
    Kind kind = Kind::failed;
    std::string reason; // e.g. "not a regular file", "larger than 1048576 bytes", "Permission denied"
};

// The content of a stored file, read the way every reader of the user's files reads: opened without
// following a link and without waiting (a FIFO or a device is refused, never read), a regular file only,
// at most maxBytes long (a longer one is tooLarge). Any thread.
Result<std::string, FileReadError> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

// The last bytes of a stored file, opened as readRegularFile opens it: at most maxBytes, whole when the
// file is no longer; `whole` says whether the file's first byte is among them. Any thread.
struct FileEnd {
    std::string bytes;
    bool whole = true;
};
Result<FileEnd, FileReadError> readRegularFileEnd(const std::filesystem::path& file, std::size_t maxBytes);

// A configuration file (the preferences, the dictionary, the autostart entry) may be kept as a symbolic
// link into the user's own files, a dotfiles folder say. The file that is read and written for the path:
// the path itself when it is no link (or nothing is there yet), else the regular file of this user that
// the link leads to. Any other link (to nothing, to a FIFO or a device, to another user's file) is
// notRegular: it is never read through, nor written through or over. Any thread.
Result<std::filesystem::path, FileReadError> configurationFileTarget(const std::filesystem::path& file);

// readRegularFile for a configuration file: through a link to the user's own regular file, as above.
Result<std::string, FileReadError> readConfigurationFile(const std::filesystem::path& file, std::size_t maxBytes);

// Replaces a configuration file's content as replaceFileAtomically does; through a link to the user's own
// regular file it replaces that file (the temporary file goes beside it) and the link stays. Nothing when
// written, else why not ("No space left on device", "a symbolic link to nothing").
std::optional<std::string> replaceConfigurationFile(const std::filesystem::path& file, std::string_view bytes);

// Makes sure a file of this user's own is at the path itself, for a handler to be given the path: a
// regular file, never a link (its target is not looked at) nor anything else; a missing one is created
// empty with mode 0600. Nothing when it is there, else why not ("a symbolic link", "not a regular file").
std::optional<std::string> ensureOwnRegularFile(const std::filesystem::path& file);

} // namespace orvane::platform
