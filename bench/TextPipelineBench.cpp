// The clean-up of one long dictation with a large user dictionary, as a commit runs it.
#include <benchmark/benchmark.h>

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
    TextPipeline::Options options;
    options.spokenPunctuation = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(TextPipeline::process(text, options));
}
BENCHMARK(BM_TextPipelineProcessWithoutRules)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
