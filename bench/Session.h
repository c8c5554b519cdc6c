#pragma once

// The end-to-end tests' desktop session for the benchmarks that need a sound server or an X display
// (bench/in-session.sh): main() runs the program again inside one.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace orvane::bench {

// Inside the session: its temp folder and the servers' addresses are in the environment.
inline bool inSession()
{
    return std::getenv("ORVANE_SESSION") && std::getenv("DISPLAY") && std::getenv("PULSE_SERVER");
}

// Outside a session, runs this program again inside one, with the same arguments (and does not return);
// inside one, or when the session cannot be run, returns.
inline void runInSession(int argc, char** argv)
{
    if (inSession())
        return;
    std::vector<char*> arguments = {const_cast<char*>(ORVANE_SESSION_RUNNER)};
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(ORVANE_SESSION_RUNNER, arguments.data());
    std::perror("cannot run the session");
}

// Runs a program found on the PATH (a tool of the session: xdotool, pactl, paplay) and waits for it; its
// exit status, or -1.
inline int runTool(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace orvane::bench
