#include "shell/SecondCopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Platform.h"

namespace orvane {

InstanceLock InstanceLock::acquire(const std::filesystem::path& file, int pid)
{
    InstanceLock lock;
    platform::makePrivateDirectories(file.parent_path());
    const std::string name = file.filename().string();
    lock.m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (lock.m_fd < 0) {
        lock.m_held = true;
        lock.m_problem = errno == ELOOP ? name + " is a symbolic link" : name + ": " + std::strerror(errno);
        return lock;
    }
    struct stat st {};
    if (::fstat(lock.m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(lock.m_fd);
        lock.m_fd = -1;
        lock.m_held = true;
        lock.m_problem = name + " is not a regular file";
        return lock;
    }
    int rc;
    do
        rc = ::flock(lock.m_fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        lock.m_held = true;
        const std::string text = std::to_string(pid) + "\n";
        if (::ftruncate(lock.m_fd, 0) == 0)
            (void)!::pwrite(lock.m_fd, text.data(), text.size(), 0);
        return lock;
    }
    if (errno != EWOULDBLOCK) {
        // flock is not offered here (some network file systems): act as the only copy.
        lock.m_held = true;
        lock.m_problem = name + ": " + std::strerror(errno);
        return lock;
    }
    char buffer[32] = {};
    const ssize_t n = ::pread(lock.m_fd, buffer, sizeof buffer - 1, 0);
    int holder = 0;
    if (n > 0) {
        const auto [end, ec] = std::from_chars(buffer, buffer + n, holder);
        if (ec == std::errc() && end != buffer && holder > 0)
            lock.m_holder = holder;
    }
    ::close(lock.m_fd);
    lock.m_fd = -1;
    return lock;
}

std::filesystem::path InstanceLock::defaultFile()
{
    return platform::paths().applicationSupport() / "Orvane" / "orvane.lock";
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_held(other.m_held), m_holder(other.m_holder),
      m_problem(std::move(other.m_problem))
{}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_held = other.m_held;
        m_holder = other.m_holder;
        m_problem = std::move(other.m_problem);
    }
    return *this;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor of the open file releases the flock
}

} // namespace orvane
