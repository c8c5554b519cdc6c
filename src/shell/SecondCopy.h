#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// The lock by which copies of the program of one user tell each other apart: an exclusive flock on the
// file "orvane.lock" in the user's "Orvane" application-support folder, holding the running copy's
// process id. Two runs with different application-support folders never see each other. The lock lasts
// as long as the object (and ends with the process, however it ends); its file descriptor is not
// inherited by child processes.
class InstanceLock {
public:
    // Takes the lock for this process, writing `pid` into the file; when another copy holds it, the
    // result is not held and names that copy's pid as written in the file. A file that cannot be opened
    // at all (a link or anything but a regular file is not) counts as held (no copy is seen), so start-up
    // goes on, and problem() says why.
    static InstanceLock acquire(const std::filesystem::path& file, int pid);
    // "Orvane/orvane.lock" in the application-support folder of the installed paths.
    static std::filesystem::path defaultFile();

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    ~InstanceLock();

    bool held() const { return m_held; }
    // The pid the running copy wrote; nothing when the file held no number.
    std::optional<int> holder() const { return m_holder; }
    // Why no lock could be taken though the result counts as held, e.g. "orvane.lock is a symbolic link".
    const std::optional<std::string>& problem() const { return m_problem; }

private:
    InstanceLock() = default;
    int m_fd = -1;
    bool m_held = false;
    std::optional<int> m_holder;
    std::optional<std::string> m_problem;
};

} // namespace orvane
