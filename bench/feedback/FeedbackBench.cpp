// The cost of a feedback report on the form that builds it: the payload with the end of a long log
// attached (64,000 bytes read on the log queue) and its JSON body, as every preview redraw pays it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "TestPlatform.h"
#include "feedback/FeedbackSubmitter.h"
#include "foundations/History.h"
#include "foundations/Log.h"

using namespace orvane;

namespace {

void BM_PayloadWithLogEncoded(benchmark::State& state)
{
    test::TestPlatform platform;
    {
        // 200 KB of log lines, so the tail is cut from a file larger than what is attached.
        std::ofstream log(Log::directory() / "orvane.log", std::ios::binary);
        for (int i = 0; i < 2500; ++i)
            log << "2026-03-05T09:14:07Z dictation committed chars=42 reason=final engine=apple-on-device n=" << i
                << "\n";
    }
    History::append("Please send the report to the team / thanks", 2.5, 0.3, "apple-on-device");
    const FeedbackDraft draft{FeedbackKind::bug, "  The pill stayed on screen.\n", "me@example.org", true, true, true};

    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = FeedbackSubmitter::encoded(
            FeedbackSubmitter::payload(draft, "6F9619FF-8B86-4D11-B42D-00C04FC964FF", "2026-03-05T09:14:07Z"));
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
    Log::queue().sync([] {});
}
BENCHMARK(BM_PayloadWithLogEncoded)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
