// Start-up and idle cost of the real orvane program: the time from spawning it to the "ready" line in its
// log, and, once it is up, its resident memory and its processor time over 10 s of idling. The program
// runs with the offscreen Qt platform, no X display and no sound server, in a temporary home folder.
// Each figure comes from whole processes measured from the outside, so the times are manual times.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kIdleSeconds = 10.0;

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
    fs::path log() const { return root / "data" / "Orvane" / "logs" / "orvane.log"; }
};

pid_t spawn(const Home& home)
{
    std::vector<std::string> env = {
        "HOME=" + home.root.string(),
        "XDG_DATA_HOME=" + (home.root / "data").string(),
        "XDG_CONFIG_HOME=" + (home.root / "config").string(),
        "XDG_RUNTIME_DIR=" + (home.root / "run").string(),
        "QT_QPA_PLATFORM=offscreen",
        "PULSE_SERVER=unix:" + (home.root / "no-pulse").string(),
        "PATH=/usr/bin:/bin",
    };
    fs::create_directories(home.root / "run");
    fs::permissions(home.root / "run", fs::perms::owner_all);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ORVANE_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool logHas(const fs::path& log, const std::string& message)
{
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.size() > message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0 &&
            line[line.size() - message.size() - 1] == ' ')
            return true;
    return false;
}

// Milliseconds until the log holds the line, or -1 after 10 s.
double waitFor(const fs::path& log, const std::string& message, Clock::time_point since)
{
    while (Clock::now() - since < std::chrono::seconds(10)) {
        if (logHas(log, message))
            return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

long residentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// utime + stime of the process, in clock ticks.
long long cpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return utime + stime;
}

int stop(pid_t pid, double& quitMs)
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
    quitMs = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Spawn to the "ready" line; the median of the repetitions is the figure (limit 300 ms).
void BM_StartupToReady(benchmark::State& state)
{
    for (auto _ : state) {
        Home home;
        const auto since = Clock::now();
        const pid_t pid = spawn(home);
        const double ms = waitFor(home.log(), "ready", since);
        double quitMs = 0;
        const int status = stop(pid, quitMs);
        if (ms < 0 || status != 0) {
            state.SkipWithError("the program did not reach \"ready\" or did not exit cleanly");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["quit_ms"] = quitMs;
    }
}
BENCHMARK(BM_StartupToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

// Once up: resident memory (limit 80 MB) and processor use over 10 s of idling (limit 1 % of one core).
void BM_Idle(benchmark::State& state)
{
    for (auto _ : state) {
        Home home;
        const pid_t pid = spawn(home);
        if (waitFor(home.log(), "ready", Clock::now()) < 0) {
            double quitMs = 0;
            stop(pid, quitMs);
            state.SkipWithError("the program did not reach \"ready\"");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // let start-up's own work settle
        const long long ticksBefore = cpuTicks(pid);
        const auto idleSince = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
        const long long ticksAfter = cpuTicks(pid);
        const double idleSeconds = std::chrono::duration<double>(Clock::now() - idleSince).count();
        const long rss = residentKiB(pid);
        double quitMs = 0;
        const int status = stop(pid, quitMs);
        state.SetIterationTime(idleSeconds);
        state.counters["rss_MB"] = static_cast<double>(rss) / 1024.0;
        state.counters["cpu_percent"] = 100.0 * static_cast<double>(ticksAfter - ticksBefore) /
                                        static_cast<double>(::sysconf(_SC_CLK_TCK)) / idleSeconds;
        state.counters["exit_status"] = status;
    }
}
BENCHMARK(BM_Idle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
