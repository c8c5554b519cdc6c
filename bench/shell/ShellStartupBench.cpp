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

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "ChildSample.h"
#include "OrvaneProcess.h"
#include "Session.h"

namespace {

using namespace orvane::bench;

constexpr double kIdleSeconds = 10.0;
// The recogniser's model is released this long after the last dictation (SphinxEngine::releaseSeconds).
constexpr double kModelReleaseSeconds = 300.0;
const fs::path kRecording = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0920.wav";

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
