#pragma once

// A private PulseAudio server for the tests of the capture path: a null sink, sine sources of 440 Hz and
// 880 Hz at 48 kHz (the 440 Hz one the default source), a stereo copy of the 440 Hz one, and the native
// protocol on a socket in a temp folder. Nothing here reaches the user's own server or home folder.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestPlatform.h"

extern char** environ;

namespace orvane::test {

inline constexpr const char* pulseaudioBinary = "/usr/bin/pulseaudio";
inline constexpr const char* pactlBinary = "/usr/bin/pactl";

// The folder that holds the test server's socket, runtime and state files and the client's home; made
// once, before any thread of the backend runs, so the environment is set while no other thread reads it.
inline const std::filesystem::path& sandbox()
{
    static test::TempFolder folder;
    static bool prepared = [] {
        for (const char* sub : {"home", "run", "config", "state"})
            std::filesystem::create_directories(folder.path() / sub);
        std::filesystem::permissions(folder.path() / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        ::setenv("HOME", (folder.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder.path() / "run").c_str(), 1);
        ::setenv("PULSE_RUNTIME_PATH", (folder.path() / "run").c_str(), 1);
        ::setenv("PULSE_STATE_PATH", (folder.path() / "state").c_str(), 1);
        ::setenv("PULSE_COOKIE", (folder.path() / "cookie").c_str(), 1);
        ::setenv("PULSE_CLIENTCONFIG", (folder.path() / "client.conf").c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + (folder.path() / "native").string()).c_str(), 1);
        ::unsetenv("DISPLAY");
        return true;
    }();
    (void)prepared;
    return folder.path();
}

// Every ::testing case shares the sandbox: set it up before main's first test.
inline const bool sandboxReady = (sandbox(), true);

struct Output {
    int status = -1;
    std::string text;
};

// Runs a program with arguments (no shell) in the sandbox's environment and returns its exit status and
// standard output.
inline Output run(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    Output output;
    char chunk[4096];
    ssize_t n;
    while (spawned == 0 && (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        output.text.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return output;
    int status = 0;
    ::waitpid(pid, &status, 0);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

inline Output pactl(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), pactlBinary);
    return run(arguments);
}

// A private pulseaudio daemon for one test. It runs as a normal user and as root alike: as root the daemon
// only warns that it is "not intended to be run as root" and goes on in per-user mode (no --system).
class PulseServer {
public:
    ~PulseServer() { stop(); }

    // Starts the daemon and waits until its socket takes connections; the failure text carries its log.
    // Without moduleLoading, clients may not load modules (those of the start-up script load).
    ::testing::AssertionResult start(bool moduleLoading = true)
    {
        const std::filesystem::path root = sandbox();
        socket_ = root / "native";
        log_ = root / "pulse.log";
        const std::filesystem::path script = root / "server.pa";
        std::ofstream(script) << "load-module module-null-sink sink_name=orvane_test_sink\n"
                                 "load-module module-sine-source source_name=orvane_test_sine440 rate=48000 "
                                 "frequency=440\n"
                                 "load-module module-sine-source source_name=orvane_test_sine880 rate=48000 "
                                 "frequency=880\n"
                                 "load-module module-remap-source source_name=orvane_test_stereo "
                                 "master=orvane_test_sine440 channels=2 channel_map=front-left,front-right "
                                 "master_channel_map=mono,mono remix=no\n"
                                 "set-default-source orvane_test_sine440\n"
                                 "load-module module-native-protocol-unix auth-anonymous=1 socket="
                              << socket_.string() << "\n";
        std::error_code ec;
        std::filesystem::remove(socket_, ec);
        std::filesystem::remove(log_, ec);
        const std::vector<std::string> arguments = {pulseaudioBinary,
                                                    "-n",
                                                    "-F",
                                                    script.string(),
                                                    "--daemonize=no",
                                                    "--exit-idle-time=-1",
                                                    "--disable-shm",
                                                    "--use-pid-file=no",
                                                    "--realtime=no",
                                                    "--high-priority=no",
                                                    "--no-cpu-limit",
                                                    moduleLoading ? "--disallow-module-loading=no"
                                                                  : "--disallow-module-loading=yes",
                                                    "--log-level=info",
                                                    "--log-target=file:" + log_.string()};
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, pulseaudioBinary, nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
            return ::testing::AssertionFailure() << "cannot run " << pulseaudioBinary;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return ::testing::AssertionFailure() << "pulseaudio exited:\n" << logText();
            }
            if (accepts())
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ::testing::AssertionFailure() << "pulseaudio did not open its socket:\n" << logText();
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = 0;
    }

    std::string logText() const
    {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    bool accepts() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    pid_t pid_ = 0;
    std::filesystem::path socket_;
    std::filesystem::path log_;
};

// The largest break in a tone: a clean sine x obeys x[n+1] = 2 cos(w) x[n] - x[n-1] to rounding, and a lost
// or repeated stretch breaks that where it is.
inline double largestBreak(const std::vector<float>& samples, double hertz, double rate)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hertz / rate);
    double largest = 0;
    for (std::size_t n = 1; n + 1 < samples.size(); ++n)
        largest = std::max(largest, std::abs(samples[n + 1] - coefficient * samples[n] + samples[n - 1]));
    return largest;
}

} // namespace orvane::test
