#pragma once

// The real orvane program as a user meets it, run by the benchmarks from outside the process: a temporary
// home folder, the program spawned in it (offscreen, or on the X display and sound server of the session
// of Session.h), its log watched line by line, and its end waited for or brought about.
//
// The program's path is ORVANE_PROGRAM, defined by the benchmark's target.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A temporary home folder, removed with everything in it.
struct Home {
    fs::path root;
    Home()
    {
        std::string templ = (fs::temp_directory_path() / "orvane-bench-XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            std::exit(2);
        root = templ;
    }
    ~Home()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    fs::path log() const { return root / "data" / "Orvane" / "logs" / "orvane.log"; }
    // What the program wrote on standard output.
    fs::path output() const { return root / "stdout.txt"; }
};

enum class Display { offscreen, x11 };

// Starts the program with the arguments in the home folder: only the home's folders in its environment,
// and either the offscreen platform with no sound server or the session's display and sound server.
// Standard output goes to home.output().
inline pid_t spawn(const Home& home, Display display = Display::offscreen, std::vector<std::string> arguments = {})
{
    std::vector<std::string> env = {
        "HOME=" + home.root.string(),
        "XDG_DATA_HOME=" + (home.root / "data").string(),
        "XDG_CONFIG_HOME=" + (home.root / "config").string(),
        "XDG_RUNTIME_DIR=" + (home.root / "run").string(),
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
    };
    if (display == Display::x11) {
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back(std::string("DISPLAY=") + std::getenv("DISPLAY"));
        env.push_back(std::string("PULSE_SERVER=") + std::getenv("PULSE_SERVER"));
    } else {
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("PULSE_SERVER=unix:" + (home.root / "no-pulse").string());
    }
    fs::create_directories(home.root / "run");
    fs::permissions(home.root / "run", fs::perms::owner_all);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ORVANE_PROGRAM;
    std::vector<char*> argv = {program.data()};
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, home.output().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The message of a log line: what follows its time stamp.
inline std::string logMessage(const std::string& line)
{
    const auto space = line.find(' ');
    return space == std::string::npos ? std::string() : line.substr(space + 1);
}

inline bool logHas(const fs::path& log, const std::string& message)
{
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (logMessage(line) == message)
            return true;
    return false;
}

// Milliseconds from `since` until the log holds the line, or -1 after 10 s.
inline double waitFor(const fs::path& log, const std::string& message, Clock::time_point since)
{
    while (Clock::now() - since < std::chrono::seconds(10)) {
        if (logHas(log, message))
            return millisecondsSince(since);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

// The exit status of an ended child: its code, or 128 + the signal that ended it.
inline int exitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends the program with SIGTERM (SIGKILL after 10 s) and waits for it; its exit status. quitMs is the time
// from the signal to its end.
inline int stop(pid_t pid, double& quitMs)
{
    const auto since = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (Clock::now() - since > std::chrono::seconds(10)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    quitMs = millisecondsSince(since);
    return exitStatus(status);
}

// A run of the program that ends by itself: the log's lines with the time each was first seen, and the
// time of its exit, all in milliseconds from the spawn.
struct Run {
    struct Line {
        double ms;
        std::string message;
    };
    std::vector<Line> lines;
    std::optional<int> status; // none when it had to be killed
    double exitMs = -1;

    // When the line with this message was first seen, or -1.
    double seen(const std::string& message) const
    {
        for (const auto& line : lines)
            if (line.message == message)
                return line.ms;
        return -1;
    }
    // The messages that begin with the prefix.
    std::vector<std::string> startingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.message.rfind(prefix, 0) == 0)
                found.push_back(line.message);
        return found;
    }
};

// Spawns the program with the arguments and follows its log until it exits (it is killed after
// `limit`). The log and the child are looked at every 200 µs; lines that reach the file only at the end
// are stamped with the exit.
inline Run runToExit(const Home& home, Display display, std::vector<std::string> arguments,
                     std::chrono::seconds limit = std::chrono::seconds(30))
{
    Run run;
    const auto since = Clock::now();
    const pid_t pid = spawn(home, display, std::move(arguments));
    std::string pending;
    std::streamoff offset = 0;
    const auto readNewLines = [&](double ms) {
        std::ifstream in(home.log(), std::ios::binary);
        if (!in)
            return;
        in.seekg(offset);
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset += static_cast<std::streamoff>(chunk.size());
        pending += chunk;
        for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
            run.lines.push_back({ms, logMessage(pending.substr(0, newline))});
            pending.erase(0, newline + 1);
        }
    };
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        const double ms = millisecondsSince(since);
        if (ended == pid) {
            run.exitMs = ms;
            run.status = exitStatus(status);
            readNewLines(ms);
            break;
        }
        readNewLines(ms);
        if (Clock::now() - since > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            readNewLines(millisecondsSince(since));
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return run;
}

// The files the program has mapped once it is up (itself, its libraries, the font and locale files it
// reads through mappings), found from a run that is stopped after "ready". Empty when it did not start.
inline std::vector<fs::path> mappedFiles(Display display)
{
    Home home;
    const pid_t pid = spawn(home, display);
    std::set<fs::path> files;
    if (waitFor(home.log(), "ready", Clock::now()) >= 0) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        for (std::string line; std::getline(maps, line);) {
            const auto slash = line.find('/');
            if (slash != std::string::npos && line.find(" (deleted)") == std::string::npos)
                files.insert(line.substr(slash));
        }
    }
    double quitMs = 0;
    stop(pid, quitMs);
    return {files.begin(), files.end()};
}

// Asks the kernel to drop the files' pages from the page cache, so that the next start reads them again as
// the first start after boot does (pages another process has mapped stay). The share of the files' pages
// still in memory afterwards, 0 to 1.
inline double evictFromPageCache(const std::vector<fs::path>& files)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    std::size_t pages = 0, resident = 0;
    for (const auto& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            ::fdatasync(fd); // pages still to be written (a program just linked) would stay
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            const auto size = static_cast<std::size_t>(st.st_size);
            void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (mapping != MAP_FAILED) {
                std::vector<unsigned char> in((size + page - 1) / page);
                if (::mincore(mapping, size, in.data()) == 0) {
                    pages += in.size();
                    for (unsigned char p : in)
                        resident += p & 1;
                }
                ::munmap(mapping, size);
            }
        }
        ::close(fd);
    }
    return pages == 0 ? 0.0 : static_cast<double>(resident) / static_cast<double>(pages);
}

} // namespace orvane::bench
