// Costs of the foundations on their callers: a log line, a diagnostics event, and the history readers
// over a year of day files.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "TestPlatform.h"
#include "foundations/Diagnostics.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// The real clock over fake paths in a temp folder.
struct BenchPlatform {
    BenchPlatform()
    {
        platform.services().clock = platform::makeSystemClock();
        platform.apply();
    }
    ~BenchPlatform()
    {
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }
    test::TestPlatform platform;
};

void BM_LogWrite(benchmark::State& state)
{
    BenchPlatform p;
    for (auto _ : state)
        Log::write("hud show state=Listening w=220 h=44");
    Log::tail(0);
}
BENCHMARK(BM_LogWrite)->Iterations(100000)->Repetitions(5)->ReportAggregatesOnly(true);

// 100,000 lines from the first write until the last one is on disk.
void BM_Log100kLinesToFile(benchmark::State& state)
{
    BenchPlatform p;
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i)
            Log::write("dictation committed chars=42 reason=final engine=apple-on-device");
        Log::tail(0);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Log100kLinesToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DiagnosticsEvent(benchmark::State& state)
{
    BenchPlatform p;
    for (auto _ : state)
        Diagnostics::event("hud.show", {{"state", "Listening"}, {"w", 220}, {"h", 44}});
    Diagnostics::queue().sync([] {});
}
BENCHMARK(BM_DiagnosticsEvent)->Iterations(20000)->Repetitions(5)->ReportAggregatesOnly(true);

// A year of history: 365 day files of 50 entries, modification dates one day apart.
struct Year {
    Year()
    {
        const fs::path dir = History::directory();
        const auto now = std::chrono::system_clock::now();
        for (int d = 0; d < 365; ++d) {
            char name[32];
            std::snprintf(name, sizeof name, "2026-%03d.jsonl", d);
            std::ofstream out(dir / name);
            for (int i = 0; i < 50; ++i)
                out << nlohmann::json{{"ts", "2026-03-05T09:14:07Z"},
                                      {"engine", "apple-on-device"},
                                      {"audio_seconds", 3.25},
                                      {"latency_seconds", 0.42},
                                      {"text", "This is dictation number " + std::to_string(i) + " of the day."}}
                           .dump()
                    << "\n";
            out.close();
            fs::last_write_time(dir / name, std::chrono::file_clock::from_sys(now - std::chrono::hours(24 * d)));
        }
    }
    BenchPlatform p;
};

void BM_HistoryRecent100(benchmark::State& state)
{
    Year year;
    for (auto _ : state)
        benchmark::DoNotOptimize(History::recentUtterances(100));
}
BENCHMARK(BM_HistoryRecent100)->Unit(benchmark::kMillisecond);

void BM_HistoryMostRecentText(benchmark::State& state)
{
    Year year;
    for (auto _ : state)
        benchmark::DoNotOptimize(History::mostRecentText());
}
BENCHMARK(BM_HistoryMostRecentText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
