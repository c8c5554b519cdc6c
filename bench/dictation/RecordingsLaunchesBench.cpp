// Word errors of the five librivox recordings dictated through the real orvane program over several launches
// (bench/recordings-launches.sh, which runs its own desktop session with a private PulseAudio), for each
// trigger mode on the echo-cancelled input: the first dictation of a launch against the later ones, the
// first two words, and the echo canceller's "drop source" lines while a dictation was captured.
//
// Counters: "first_wer_percent" and "later_wer_percent", "all_wer_percent", "first_two_wrong" (dictations
// whose first two words came out wrong), "first_two_wrong_alone" (the same recordings recognised straight
// from their files in the same order: what the recogniser itself gets wrong), "drops_in_dictations" with
// "largest_drop_bytes", and "lost_audio" (dictations whose capture fell behind the clock).
// ORVANE_BENCH_LAUNCHES sets the launches (5); ORVANE_BENCH_ROTATE=1 begins each launch with another
// recording (the first dictations then hold every recording once, and show the recogniser's own first
// recognition too). Run it beside a parallel build (nice make -j of the project) for the figures of a
// loaded machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the launches script and returns its standard output; empty when it failed.
std::string runLaunches(const std::string& input, const std::string& mode, int launches)
{
    std::vector<std::string> arguments = {ORVANE_RECORDINGS_LAUNCHES, ORVANE_BINARY, ORVANE_TEST_WINDOW,
                                          ORVANE_WORD_ERRORS,         input,         mode,
                                          std::to_string(launches)};
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string output;
    char chunk[4096];
    ssize_t n;
    while (spawned == 0 && (n = ::read(ends[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<std::size_t>(n));
    ::close(ends[0]);
    if (spawned != 0)
        return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

double figure(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? std::stod(match[1].str()) : -1;
}

void BM_RecordingsOverLaunches(benchmark::State& state, const char* mode)
{
    const char* setting = std::getenv("ORVANE_BENCH_LAUNCHES");
    const int launches = setting ? std::max(1, std::atoi(setting)) : 5;
    std::string output;
    ::setenv("ORVANE_BENCH_RECOGNISER", ORVANE_SPHINX_FIRST_RECOGNITION, 1);
    for (auto _ : state)
        output = runLaunches("echo-cancellable", mode, launches);
    if (output.empty()) {
        state.SkipWithError("the launches did not all deliver (bench/recordings-launches.sh)");
        return;
    }
    std::fputs(output.c_str(), stderr);
    state.counters["first_wer_percent"] = figure(output, "first dictations ([0-9.]+) %");
    state.counters["later_wer_percent"] = figure(output, "later ones ([0-9.]+) %");
    state.counters["all_wer_percent"] = figure(output, "all ([0-9.]+) %");
    state.counters["first_two_wrong"] = figure(output, "first two words wrong: ([0-9]+) of");
    state.counters["first_two_wrong_alone"] = figure(output, "the recogniser alone: ([0-9]+)");
    state.counters["drops_in_dictations"] = figure(output, "in the run, ([0-9]+) during dictations");
    state.counters["largest_drop_bytes"] = figure(output, "largest ([0-9]+) bytes");
    state.counters["lost_audio"] = figure(output, "lost-audio lines: ([0-9]+)");
}

BENCHMARK_CAPTURE(BM_RecordingsOverLaunches, toggle, "toggle")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RecordingsOverLaunches, hands_free, "automatic")->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
