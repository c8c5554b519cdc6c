#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace orvane::platform {

namespace {

FileReadError readError(FileReadError::Kind kind, std::string reason)
{
    return FileReadError{kind, std::move(reason)};
}

FileReadError errnoError(int code)
{
    if (code == ENOENT)
        return readError(FileReadError::Kind::missing, std::strerror(code));
    if (code == ELOOP)
        return readError(FileReadError::Kind::notRegular, "a symbolic link");
    return readError(FileReadError::Kind::failed, std::strerror(code));
}

// An open regular file, closed when it goes.
class ReadableFile {
public:
    ~ReadableFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // `linkedTo`: the file was reached through a link, so it must be this user's own.
    std::optional<FileReadError> open(const std::filesystem::path& file, bool linkedTo = false)
    {
        m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (m_fd < 0)
            return errnoError(errno);
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            return errnoError(errno);
        if (!S_ISREG(info.st_mode))
            return readError(FileReadError::Kind::notRegular, "not a regular file");
        if (linkedTo && info.st_uid != ::geteuid())
            return readError(FileReadError::Kind::notRegular, "a symbolic link to another user's file");
        m_size = static_cast<std::uint64_t>(info.st_size);
        return std::nullopt;
    }

    std::uint64_t size() const { return m_size; }

    // `count` bytes from `offset` on; fewer when the file is shorter by now.
    std::optional<FileReadError> read(std::uint64_t offset, std::size_t count, std::string& into)
    {
        into.resize(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(m_fd, into.data() + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errnoError(errno);
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        into.resize(done);
        return std::nullopt;
    }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

std::string tooLargeReason(std::size_t maxBytes)
{
    return "larger than " + std::to_string(maxBytes) + " bytes";
}

} // namespace

void makePrivateDirectories(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec))
        return;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        makePrivateDirectories(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes, unsigned mode)
{
    std::string temp = file.string() + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fchmod(fd, static_cast<mode_t>(mode));
    bool ok = true;
    int failure = 0; // the first errno, which the clean-up must not replace
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (n == 0)
            failure = ENOSPC;
        else if (!ok)
            failure = errno;
        if (ok)
            bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        errno = failure;
        return false;
    }
    // The rename itself lasts through a crash only once the folder is on disk too.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

namespace {

Result<std::string, FileReadError> readWhole(const std::filesystem::path& file, std::size_t maxBytes, bool linkedTo)
{
    using R = Result<std::string, FileReadError>;
    ReadableFile readable;
    if (auto failed = readable.open(file, linkedTo))
        return R::failure(std::move(*failed));
    if (readable.size() > maxBytes)
        return R::failure(readError(FileReadError::Kind::tooLarge, tooLargeReason(maxBytes)));
    // One byte more than allowed shows a file that grew past the limit since fstat.
    std::string bytes;
    if (auto failed = readable.read(0, static_cast<std::size_t>(readable.size()) + 1, bytes))
        return R::failure(std::move(*failed));
    if (bytes.size() > maxBytes)
        return R::failure(readError(FileReadError::Kind::tooLarge, tooLargeReason(maxBytes)));
    return bytes;
}

} // namespace

Result<std::string, FileReadError> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    return readWhole(file, maxBytes, false);
}

Result<FileEnd, FileReadError> readRegularFileEnd(const std::filesystem::path& file, std::size_t maxBytes)
{
    using R = Result<FileEnd, FileReadError>;
    ReadableFile readable;
    if (auto failed = readable.open(file))
        return R::failure(std::move(*failed));
    FileEnd end;
    end.whole = readable.size() <= maxBytes;
    const std::uint64_t from = end.whole ? 0 : readable.size() - maxBytes;
    if (auto failed = readable.read(from, static_cast<std::size_t>(readable.size() - from), end.bytes))
        return R::failure(std::move(*failed));
    return end;
}

Result<std::filesystem::path, FileReadError> configurationFileTarget(const std::filesystem::path& file)
{
    using R = Result<std::filesystem::path, FileReadError>;
    struct stat at {};
    if (::lstat(file.c_str(), &at) != 0)
        return errno == ENOENT ? R(file) : R::failure(errnoError(errno));
    if (!S_ISLNK(at.st_mode))
        return file;
    const auto notThrough = [](std::string reason) {
        return R::failure(readError(FileReadError::Kind::notRegular, std::move(reason)));
    };
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (!resolved) {
        if (errno == ENOENT)
            return notThrough("a symbolic link to nothing");
        if (errno == ELOOP)
            return notThrough("a loop of symbolic links");
        return R::failure(readError(FileReadError::Kind::failed, std::strerror(errno)));
    }
    std::filesystem::path target(resolved);
    std::free(resolved);
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0)
        return errno == ENOENT ? notThrough("a symbolic link to nothing") : R::failure(errnoError(errno));
    if (!S_ISREG(info.st_mode))
        return notThrough("a symbolic link to something other than a regular file");
    if (info.st_uid != ::geteuid())
        return notThrough("a symbolic link to another user's file");
    return target;
}

Result<std::string, FileReadError> readConfigurationFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    auto target = configurationFileTarget(file);
    if (!target)
        return Result<std::string, FileReadError>::failure(target.error());
    return readWhole(target.value(), maxBytes, target.value() != file);
}

std::optional<std::string> replaceConfigurationFile(const std::filesystem::path& file, std::string_view bytes)
{
    auto target = configurationFileTarget(file);
    if (!target)
        return target.error().reason;
    if (!replaceFileAtomically(target.value(), bytes))
        return std::string(std::strerror(errno));
    return std::nullopt;
}

std::optional<std::string> ensureOwnRegularFile(const std::filesystem::path& file)
{
    // O_NOFOLLOW holds with O_CREAT too: a link at the path fails the open, whatever it leads to.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return errnoError(errno).reason;
    struct stat info {};
    std::optional<std::string> problem;
    if (::fstat(fd, &info) != 0)
        problem = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        problem = "not a regular file";
    else if (info.st_uid != ::geteuid())
        problem = "another user's file";
    ::close(fd);
    return problem;
}

} // namespace orvane::platform
