// Start-up and idle cost of the real orvane program, measured from outside the process: the time from
// spawning it to the "ready" line in its log, and, once it is up, its resident memory and its processor time
// over 10 s of idling. Each figure comes from whole processes, so the times are manual times.
//
// Offscreen: the Qt offscreen platform, no X display and no sound server, in a temporary home folder.
// X11: the session the end-to-end tests build (tests/shell/e2e/session.sh: Xvfb, openbox, trayer and a
// private PulseAudio whose microphone is fed by a null sink); this program runs itself again inside one.
// There a dictation is made as a user makes it (right Alt, a recording played into the microphone, right
// Alt), and the resident memory is taken before it, right after it, and once the recogniser's model has
// been released (five minutes later, so BM_X11MemoryAroundADictation takes six).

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

#include "ChildSample.h"
#include "Session.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kIdleSeconds = 10.0;
// The recogniser's model is released this long after the last dictation (SphinxEngine::releaseSeconds).
constexpr double kModelReleaseSeconds = 300.0;
const fs::path kRecording = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0920.wav";

using orvane::bench::inSession;
using orvane::bench::runTool;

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

enum class Display { offscreen, x11 };

pid_t spawn(const Home& home, Display display = Display::offscreen)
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
void BM_StartupToReady(benchmark::State& state, Display display)
{
    if (display == Display::x11 && !inSession()) {
        state.SkipWithError("no X11 session");
        return;
    }
    for (auto _ : state) {
        Home home;
        const auto since = Clock::now();
        const pid_t pid = spawn(home, display);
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
BENCHMARK_CAPTURE(BM_StartupToReady, offscreen, Display::offscreen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);
BENCHMARK_CAPTURE(BM_StartupToReady, x11, Display::x11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);

// Once up: resident memory (limit 80 MB) and processor use over 10 s of idling (limit 1 % of one core).
void BM_Idle(benchmark::State& state, Display display)
{
    if (display == Display::x11 && !inSession()) {
        state.SkipWithError("no X11 session");
        return;
    }
    for (auto _ : state) {
        Home home;
        const pid_t pid = spawn(home, display);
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
BENCHMARK_CAPTURE(BM_Idle, offscreen, Display::offscreen)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Idle, x11, Display::x11)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The lines of the history files, that is the dictations delivered.
std::size_t dictations(const Home& home)
{
    std::size_t lines = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.root / "data" / "Orvane" / "history", ec)) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            ++lines;
    }
    return lines;
}

// Processor use in percent of one core over a period of idling.
double idleCpuPercent(pid_t pid, double seconds)
{
    const long long before = cpuTicks(pid);
    const auto since = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long after = cpuTicks(pid);
    return 100.0 * static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
           std::chrono::duration<double>(Clock::now() - since).count();
}

// One on-device dictation in the X11 session: resident memory and idle processor use before it, right
// after it, and after the model's release.
void BM_X11MemoryAroundADictation(benchmark::State& state)
{
    if (!inSession() || !fs::exists(kRecording)) {
        state.SkipWithError("no X11 session, or pocketsphinx-testdata is not installed");
        return;
    }
    for (auto _ : state) {
        Home home;
        const auto started = Clock::now();
        const pid_t pid = spawn(home, Display::x11);
        double quitMs = 0;
        if (waitFor(home.log(), "ready", started) < 0) {
            stop(pid, quitMs);
            state.SkipWithError("the program did not reach \"ready\"");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.counters["cpu_before_percent"] = idleCpuPercent(pid, kIdleSeconds);
        state.counters["rss_before_MB"] = static_cast<double>(residentKiB(pid)) / 1024.0;

        runTool({"xdotool", "key", "Alt_R"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        runTool({"paplay", "--device=orvane_e2e_speech", kRecording.string()});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        runTool({"xdotool", "key", "Alt_R"});
        const auto ended = Clock::now();
        while (dictations(home) == 0 && Clock::now() - ended < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (dictations(home) == 0) {
            stop(pid, quitMs);
            state.SkipWithError("the dictation delivered nothing");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.counters["rss_after_MB"] = static_cast<double>(residentKiB(pid)) / 1024.0;
        state.counters["cpu_after_percent"] = idleCpuPercent(pid, kIdleSeconds);

        std::this_thread::sleep_until(ended + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(kModelReleaseSeconds + 10)));
        state.counters["rss_released_MB"] = static_cast<double>(residentKiB(pid)) / 1024.0;
        state.counters["cpu_released_percent"] = idleCpuPercent(pid, kIdleSeconds);
        const int status = stop(pid, quitMs);
        state.counters["exit_status"] = status;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    }
}
BENCHMARK(BM_X11MemoryAroundADictation)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The X11 figures need the session: this program runs again inside one, with the same arguments.
    orvane::bench::runInSession(argc, argv);
    return orvane::bench::runBenchmarks(argc, argv);
}
