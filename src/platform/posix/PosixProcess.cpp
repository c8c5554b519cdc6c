#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/posix/PosixPlatform.h"

extern char** environ;

namespace orvane::platform {

namespace {

using SpawnResult = Result<std::shared_ptr<ChildProcess>, std::string>;
using RunResult = Result<ProcessOutput, std::string>;

std::string errorText(int error)
{
    return std::generic_category().message(error);
}

std::string cannotStart(const std::string& path, const std::string& reason)
{
    return "cannot start " + path + ": " + reason;
}

int statusFromWait(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Closes a descriptor when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The exit state of one child, shared by its handle and by the thread that reaps it once the handle is
// gone. The pid is valid for signals only while the child is not reaped (until then the kernel keeps
// it, even as a zombie), so every reap and every signal happens under m_mutex and a reaped child is
// never signalled again. wait() blocks without holding the lock: it waits with WNOWAIT, which leaves
// the zombie in place, and reaps under the lock afterwards. While a waiter is blocked nobody else reaps.
class ChildState {
public:
    explicit ChildState(pid_t pid) : m_pid(pid) {}

    pid_t pid() const { return m_pid; }

    bool isRunning()
    {
        std::lock_guard lock(m_mutex);
        if (m_reaped)
            return false;
        if (m_waiting) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
                return false;
            return info.si_pid == 0;
        }
        return !reapIfEnded();
    }

    void terminate()
    {
        std::lock_guard lock(m_mutex);
        if (!m_reaped)
            ::kill(m_pid, SIGTERM);
    }

    int wait()
    {
        std::unique_lock lock(m_mutex);
        while (m_waiting && !m_reaped)
            m_changed.wait(lock);
        if (m_reaped)
            return m_status;
        m_waiting = true;
        lock.unlock();
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        lock.lock();
        m_waiting = false;
        // The child has ended and waits as a zombie, or waitid found no such child (ECHILD): either way
        // reapIfEnded() settles it.
        reapIfEnded();
        m_changed.notify_all();
        return m_status;
    }

    bool isReaped()
    {
        std::lock_guard lock(m_mutex);
        return m_reaped;
    }

private:
    // m_mutex held, no waiter blocked.
    bool reapIfEnded()
    {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(m_pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == m_pid) {
            m_reaped = true;
            m_status = statusFromWait(status);
        } else if (result < 0) {
            // ECHILD: someone else reaped it (SIGCHLD ignored, or a waitpid(-1) elsewhere). Its status is lost.
            m_reaped = true;
        }
        return m_reaped;
    }

    const pid_t m_pid;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reaped = false;
    bool m_waiting = false;
    int m_status = -1;
};

class PosixChildProcess final : public ChildProcess {
public:
    explicit PosixChildProcess(pid_t pid) : m_state(std::make_shared<ChildState>(pid)) {}

    // The child outlives its handle: a thread of its own waits for its end and reaps it, so it never
    // stays a zombie.
    ~PosixChildProcess() override
    {
        if (m_state->isReaped())
            return;
        try {
            std::thread([state = m_state] { state->wait(); }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the child stays a zombie until this process ends.
        }
    }

    int pid() const override { return static_cast<int>(m_state->pid()); }
    bool isRunning() override { return m_state->isRunning(); }
    void terminate() override { m_state->terminate(); }
    int wait() override { return m_state->wait(); }

private:
    std::shared_ptr<ChildState> m_state;
};

// posix_spawn's file actions and attributes, destroyed when they go.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool containsNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// Checks what the caller gave before anything is started; an empty string means it can be used.
std::string checkSpec(const ProcessSpec& spec)
{
    if (spec.executable.empty() || spec.executable.front() != '/')
        return cannotStart(spec.executable, "the program must be given as an absolute path");
    if (containsNul(spec.executable))
        return cannotStart(spec.executable, "the path contains a NUL character");
    for (const auto& argument : spec.arguments) {
        if (containsNul(argument))
            return cannotStart(spec.executable, "an argument contains a NUL character");
    }
    if (spec.environment) {
        for (const auto& [name, value] : *spec.environment) {
            if (name.empty() || name.find('=') != std::string::npos || containsNul(name) || containsNul(value))
                return cannotStart(spec.executable, "invalid environment variable name \"" + name + "\"");
        }
    }
    return {};
}

// Starts the program with standard input from /dev/null and standard output and error on `outputFd`
// (or /dev/null when it is -1). The child gets no other descriptor of this process: every descriptor
// above 2 is closed in the child, whether or not its owner set O_CLOEXEC. Signal dispositions and the
// signal mask are reset so that a signal this process ignores or blocks still reaches the child.
Result<pid_t, std::string> startChild(const ProcessSpec& spec, int outputFd)
{
    SpawnSetup setup;
    // The files are opened without O_CLOEXEC here: they become descriptors 0-2 of the new program.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &allSignals);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.executable.c_str()));
    for (const auto& argument : spec.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> entries;
    std::vector<char*> envp;
    if (spec.environment) {
        for (const auto& [name, value] : *spec.environment)
            entries.push_back(name + "=" + value);
        for (auto& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, spec.executable.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                    spec.environment ? envp.data() : environ);
    if (error != 0)
        return Result<pid_t, std::string>::failure(cannotStart(spec.executable, errorText(error)));
    return pid;
}

// Stateless apart from the children it hands out, so any number of threads may use it at once.
class PosixProcessLauncher final : public ProcessLauncher {
public:
    SpawnResult spawn(const ProcessSpec& spec) override
    {
        if (auto problem = checkSpec(spec); !problem.empty())
            return SpawnResult::failure(problem);
        Fd output;
        if (spec.outputFile) {
            // Never through a link, and never a FIFO or a device (O_NONBLOCK: no wait for a reader).
            output.reset(::open(spec.outputFile->c_str(),
                                O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
            if (output.get() < 0) {
                return SpawnResult::failure(cannotStart(
                    spec.executable, "cannot open the output file " + *spec.outputFile + ": " + errorText(errno)));
            }
            struct stat info {};
            if (::fstat(output.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
                return SpawnResult::failure(cannotStart(
                    spec.executable, "cannot open the output file " + *spec.outputFile + ": not a regular file"));
            }
            // A file left by an older build may be readable by others; the child writes as a plain appender.
            ::fchmod(output.get(), 0600);
            ::fcntl(output.get(), F_SETFL, O_APPEND);
        }
        auto pid = startChild(spec, output.get());
        if (!pid)
            return SpawnResult::failure(pid.error());
        return std::shared_ptr<ChildProcess>(std::make_shared<PosixChildProcess>(pid.value()));
    }

    // The output is collected through a pipe and returned; spec.outputFile is not used.
    RunResult run(const ProcessSpec& spec) override
    {
        if (auto problem = checkSpec(spec); !problem.empty())
            return RunResult::failure(problem);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return RunResult::failure(cannotStart(spec.executable, "cannot create a pipe: " + errorText(errno)));
        Fd readEnd(ends[0]);
        Fd writeEnd(ends[1]);
        auto pid = startChild(spec, writeEnd.get());
        if (!pid)
            return RunResult::failure(pid.error());
        writeEnd.reset();

        PosixChildProcess child(pid.value());
        ProcessOutput result;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(readEnd.get(), buffer, sizeof buffer);
            if (count > 0)
                result.output.append(buffer, static_cast<std::size_t>(count));
            else if (count == 0 || errno != EINTR)
                break;
        }
        readEnd.reset();
        result.exitStatus = child.wait();
        return result;
    }
};

} // namespace

std::shared_ptr<ProcessLauncher> makePosixProcessLauncher()
{
    return std::make_shared<PosixProcessLauncher>();
}

} // namespace orvane::platform
