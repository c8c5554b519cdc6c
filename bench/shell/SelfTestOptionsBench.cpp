// The self-test options as a user meets them: whole processes of the real orvane program, each in a fresh
// temporary home, timed from outside.
//
//   BM_WriteIcon     "--write-icon FOLDER" from the spawn to the exit (limit 1 s). Counters: when "ready"
//                    and "iconset written to FOLDER" were seen, and the exit's distance from "ready".
//   BM_HudSelftest   "--hud-selftest" from the "ready" line to the exit (0.5 ± 0.2 s). Counters: the spawn
//                    to "ready", the spawn to the exit, "ready" to the last cycle line, and the cycle lines
//                    that said "true" twice.
//
// Each runs offscreen (the Qt offscreen platform, no X display, no sound server) and in the X11 session of
// the end-to-end tests (Xvfb, openbox, trayer, a private PulseAudio; this program runs itself again inside
// one), and each both steady (repeated starts, the program's files in the page cache) and cold: before
// every start the files the program maps (itself, Qt and the other libraries, fonts, locale data) are
// dropped from the page cache, as after a boot; "still_cached" is the share of their pages the kernel kept
// because another process has them mapped. Every start is one repetition; the median is the figure, with
// the spread as stddev, min and max.
//
// The log's time stamps are whole seconds, so the times of its lines are when this program first saw them
// in the file (it looks every 200 µs).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ChildSample.h"
#include "OrvaneProcess.h"
#include "Session.h"

namespace {

using namespace orvane::bench;

enum class Start { cold, steady };

// The icon set and the menu-bar images "--write-icon" leaves in its folder.
const std::vector<std::string> kIconSetFiles = {
    "icon_16x16.png",      "icon_16x16@2x.png", "icon_32x32.png",      "icon_32x32@2x.png", "icon_128x128.png",
    "icon_128x128@2x.png", "icon_256x256.png",  "icon_256x256@2x.png", "icon_512x512.png",  "icon_512x512@2x.png",
    "menubar-1x.png",      "menubar-2x.png",    "menubar-4x.png",
};
const std::string kCycleLinePrefix = "selftest cycle=";

bool available(benchmark::State& state, Display display)
{
    if (display == Display::x11 && !inSession()) {
        state.SkipWithError("no X11 session");
        return false;
    }
    return true;
}

// Before a cold start: the program's mapped files out of the page cache. Returns the share still cached.
double prepare(Display display, Start start)
{
    if (start == Start::steady)
        return 0;
    static std::map<Display, std::vector<fs::path>> files;
    auto found = files.find(display);
    if (found == files.end())
        found = files.emplace(display, mappedFiles(display)).first;
    return evictFromPageCache(found->second);
}

void BM_WriteIcon(benchmark::State& state, Display display, Start start)
{
    if (!available(state, display))
        return;
    for (auto _ : state) {
        const double stillCached = prepare(display, start);
        Home home;
        const fs::path folder = home.root / "iconset";
        const Run run = runToExit(home, display, {"--write-icon", folder.string()});
        const bool written = std::all_of(kIconSetFiles.begin(), kIconSetFiles.end(),
                                         [&](const std::string& name) { return fs::is_regular_file(folder / name); });
        if (run.status != 0 || !written || run.seen("iconset written to " + folder.string()) < 0) {
            state.SkipWithError("--write-icon did not exit 0 with the icon set written and logged");
            break;
        }
        state.SetIterationTime(run.exitMs / 1000.0);
        state.counters["ready_ms"] = run.seen("ready");
        state.counters["logged_ms"] = run.seen("iconset written to " + folder.string());
        state.counters["exit_after_ready_ms"] = run.exitMs - run.seen("ready");
        if (start == Start::cold)
            state.counters["still_cached"] = stillCached;
    }
}

void BM_HudSelftest(benchmark::State& state, Display display, Start start)
{
    if (!available(state, display))
        return;
    for (auto _ : state) {
        const double stillCached = prepare(display, start);
        Home home;
        const Run run = runToExit(home, display, {"--hud-selftest"});
        const double ready = run.seen("ready");
        const auto cycles = run.startingWith(kCycleLinePrefix);
        const auto working = std::count_if(cycles.begin(), cycles.end(), [](const std::string& line) {
            return line.find(" shown=true hiddenAfterHide=true") != std::string::npos;
        });
        if (run.status != 0 || ready < 0 || cycles.size() != 5) {
            state.SkipWithError("--hud-selftest did not log \"ready\" and five cycles and exit 0");
            break;
        }
        state.SetIterationTime((run.exitMs - ready) / 1000.0);
        state.counters["ready_ms"] = ready;
        state.counters["exit_ms"] = run.exitMs;
        state.counters["cycles_after_ready_ms"] = run.seen(cycles.back()) - ready;
        state.counters["cycles_true"] = static_cast<double>(working);
        if (start == Start::cold)
            state.counters["still_cached"] = stillCached;
    }
}

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}
double maximum(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

// One start per repetition, the aggregates with the spread.
void starts(benchmark::internal::Benchmark* b, int repetitions)
{
    b->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ComputeStatistics("min", minimum)
        ->ComputeStatistics("max", maximum);
}
constexpr int kSteadyStarts = 15;
constexpr int kColdStarts = 7;

BENCHMARK_CAPTURE(BM_WriteIcon, offscreen_steady, Display::offscreen, Start::steady)->Apply([](auto* b) {
    starts(b, kSteadyStarts);
});
BENCHMARK_CAPTURE(BM_WriteIcon, offscreen_cold, Display::offscreen, Start::cold)->Apply([](auto* b) {
    starts(b, kColdStarts);
});
BENCHMARK_CAPTURE(BM_WriteIcon, x11_steady, Display::x11, Start::steady)->Apply([](auto* b) {
    starts(b, kSteadyStarts);
});
BENCHMARK_CAPTURE(BM_WriteIcon, x11_cold, Display::x11, Start::cold)->Apply([](auto* b) { starts(b, kColdStarts); });

BENCHMARK_CAPTURE(BM_HudSelftest, offscreen_steady, Display::offscreen, Start::steady)->Apply([](auto* b) {
    starts(b, kSteadyStarts);
});
BENCHMARK_CAPTURE(BM_HudSelftest, offscreen_cold, Display::offscreen, Start::cold)->Apply([](auto* b) {
    starts(b, kColdStarts);
});
BENCHMARK_CAPTURE(BM_HudSelftest, x11_steady, Display::x11, Start::steady)->Apply([](auto* b) {
    starts(b, kSteadyStarts);
});
BENCHMARK_CAPTURE(BM_HudSelftest, x11_cold, Display::x11, Start::cold)->Apply([](auto* b) { starts(b, kColdStarts); });

} // namespace

int main(int argc, char** argv)
{
    // The X11 figures need the session: this program runs again inside one, with the same arguments.
    runInSession(argc, argv);
    return runBenchmarks(argc, argv);
}
