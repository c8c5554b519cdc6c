// Word errors through each stage of PulseAudio's echo canceller (module-echo-cancel with WebRTC's
// processing), in the end-to-end tests' session (bench/in-session.sh): the five librivox recordings are
// played into the session's microphone while parec records the canceller's source at its own format
// (32 kHz mono, as orvane records it), and each recording is then recognised as the first recognition of a
// process (orvane_sphinx_first_recognition). The canceller is loaded afresh for each configuration, on the
// microphone, with the speakers as the sink whose echo it removes; the microphone's volume is put back to
// 100 % before each, since the analog gain control turns it down and leaves it there.
//
// "wer_percent" is the word errors over the five recordings. Runs differ: the canceller adapts from
// whatever it heard, so compare configurations over several repetitions.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "ChildSample.h"
#include "Librivox.h"
#include "Session.h"
#include "TestPlatform.h"
#include "platform/posix/PosixPlatform.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

struct Stage {
    const char* name;
    const char* moduleArguments; // nullptr: the microphone itself
};

const Stage kStages[] = {
    {"raw", nullptr},
    {"null_canceller", "aec_method=null"},
    {"echo_canceller", "aec_method=webrtc aec_args=\"analog_gain_control=0 digital_gain_control=0 noise_suppression=0 "
                       "high_pass_filter=0\""},
    {"plus_high_pass_filter",
     "aec_method=webrtc aec_args=\"analog_gain_control=0 digital_gain_control=0 noise_suppression=0 "
     "high_pass_filter=1\""},
    {"plus_noise_suppression",
     "aec_method=webrtc aec_args=\"analog_gain_control=0 digital_gain_control=0 noise_suppression=1 "
     "high_pass_filter=0\""},
    {"plus_digital_gain",
     "aec_method=webrtc aec_args=\"analog_gain_control=0 digital_gain_control=1 noise_suppression=0 "
     "high_pass_filter=0\""},
    {"plus_high_pass_filter_and_noise_suppression", "aec_method=webrtc aec_args=\"analog_gain_control=0\""},
    {"webrtc_defaults_with_analog_gain", "aec_method=webrtc"},
};

constexpr const char* kMicrophone = "orvane_e2e_microphone";
constexpr const char* kCanceller = "orvane_bench_echo_cancel";

// Records `source` into `file` while the recording is played into the session's speech sink.
bool record(const std::string& source, const fs::path& recording, const fs::path& file)
{
    std::vector<std::string> arguments = {"parec",      "-d", source, "--format=float32le", "--file-format=wav",
                                          file.string()};
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parec = 0;
    if (::posix_spawnp(&parec, "parec", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int played = bench::runTool({"paplay", "--device=orvane_e2e_speech", recording.string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::kill(parec, SIGTERM);
    int status = 0;
    ::waitpid(parec, &status, 0);
    return played == 0;
}

void BM_EchoCancelStage(benchmark::State& state)
{
    const Stage& stage = kStages[state.range(0)];
    state.SetLabel(stage.name);
    if (!bench::inSession() || !test::Librivox::installed()) {
        state.SkipWithError("no session, or pocketsphinx-testdata is not installed");
        return;
    }
    test::TempFolder folder;
    auto launcher = platform::makePosixProcessLauncher();
    std::map<std::string, std::string> texts;
    for (auto _ : state) {
        bench::runTool({"pactl", "unload-module", "module-echo-cancel"});
        bench::runTool({"pactl", "set-source-volume", kMicrophone, "100%"});
        std::string source = kMicrophone;
        if (stage.moduleArguments) {
            if (bench::runTool({"pactl", "load-module", "module-echo-cancel", std::string("source_name=") + kCanceller,
                                std::string("source_master=") + kMicrophone, "sink_master=orvane_e2e_speakers",
                                stage.moduleArguments}) != 0) {
                state.SkipWithError("the canceller cannot be loaded");
                return;
            }
            source = kCanceller;
        }
        for (const auto& id : test::Librivox::ids()) {
            const fs::path file = folder.path() / (id + ".wav");
            if (!record(source, test::Librivox::path(id), file)) {
                state.SkipWithError("the recording cannot be played or recorded");
                return;
            }
            auto run = launcher->run({ORVANE_SPHINX_FIRST_RECOGNITION, {file.string()}, std::nullopt, {}});
            texts[id] = run ? test::Librivox::outputField(run.value().output, "text") : std::string();
        }
        state.counters["wer_percent"] = test::Librivox::wordErrorRate(test::Librivox::fixture("references.txt"), texts);
    }
    bench::runTool({"pactl", "unload-module", "module-echo-cancel"});
    bench::runTool({"pactl", "set-source-volume", kMicrophone, "100%"});
}
BENCHMARK(BM_EchoCancelStage)
    ->DenseRange(0, static_cast<int>(std::size(kStages)) - 1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    bench::runInSession(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
