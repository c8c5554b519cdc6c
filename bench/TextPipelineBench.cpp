// The clean-up of one long dictation with a large user dictionary, as a commit runs it: warm (the same
// process again and again) and cold (the first time in a fresh process, each in a child of its own).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "ChildSample.h"
#include "TestPlatform.h"
#include "dictation/TextPipeline.h"
#include "foundations/Log.h"

using namespace orvane;

namespace {

std::string dictation()
{
    const std::string sentence =
        "um so i think the jason parser should colour the output, uh, and we'll ship it on friday comma right ";
    std::string text;
    while (text.size() < 1000)
        text += sentence;
    return text.substr(0, 1000);
}

TextPipeline::Options withRules()
{
    TextPipeline::Options options;
    options.spokenPunctuation = true;
    for (int i = 0; i < 100; ++i) {
        options.rules.push_back({"word" + std::to_string(i), "Word" + std::to_string(i), false});
        options.rules.push_back({"colou?r" + std::to_string(i) + "\\b", "colour", true});
    }
    options.rules.push_back({"jason", "JSON", false});
    return options;
}

TextPipeline::Options withoutRules()
{
    TextPipeline::Options options;
    options.spokenPunctuation = true;
    return options;
}

void BM_TextPipelineProcess(benchmark::State& state)
{
    test::TestPlatform platform;
    const std::string text = dictation();
    const auto options = withRules();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextPipeline::process(text, options));
    Log::tail(0);
}
BENCHMARK(BM_TextPipelineProcess)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same dictation without a dictionary: what the rules add.
void BM_TextPipelineProcessWithoutRules(benchmark::State& state)
{
    test::TestPlatform platform;
    const std::string text = dictation();
    const auto options = withoutRules();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextPipeline::process(text, options));
}
BENCHMARK(BM_TextPipelineProcessWithoutRules)->Unit(benchmark::kMicrosecond);

// Milliseconds of one call of fn.
template <class Fn> double timed(Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The cold samples, each run in a fresh child process. The warm-up runs as start-up runs it, on a thread
// of its own, and is over before the dictation is timed (the first dictation comes seconds after "ready").
const std::map<std::string, bench::Sample> kSamples = {
    // The first clean-up of a process, without a dictionary.
    {"first-process",
     [] {
         test::TestPlatform platform;
         const std::string text = dictation();
         return timed([&] { benchmark::DoNotOptimize(TextPipeline::process(text, withoutRules())); });
     }},
    {"first-process-after-warm-up",
     [] {
         test::TestPlatform platform;
         const std::string text = dictation();
         std::thread(TextPipeline::warmUp).join();
         return timed([&] { benchmark::DoNotOptimize(TextPipeline::process(text, withoutRules())); });
     }},
    // The first use of the 201-rule dictionary, the clean-up itself already set up.
    {"first-dictionary",
     [] {
         test::TestPlatform platform;
         const std::string text = dictation();
         TextPipeline::process(text, withoutRules());
         return timed([&] { benchmark::DoNotOptimize(TextPipeline::process(text, withRules())); });
     }},
    {"first-dictionary-after-load",
     [] {
         test::TestPlatform platform;
         const std::string text = dictation();
         TextPipeline::process(text, withoutRules());
         Dictionary::precompile(withRules().rules); // as loading the file at start-up or saving it does
         return timed([&] { benchmark::DoNotOptimize(TextPipeline::process(text, withRules())); });
     }},
};

void BM_TextPipelineCold(benchmark::State& state, const std::string& sample)
{
    bench::childSampleBenchmark(state, sample);
}
BENCHMARK_CAPTURE(BM_TextPipelineCold, first_process, std::string("first-process"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_TextPipelineCold, first_process_after_warm_up, std::string("first-process-after-warm-up"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_TextPipelineCold, first_dictionary, std::string("first-dictionary"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_TextPipelineCold, first_dictionary_after_load, std::string("first-dictionary-after-load"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (auto status = bench::runSampleIfAsked(argc, argv, kSamples))
        return *status;
    return bench::runBenchmarks(argc, argv);
}
