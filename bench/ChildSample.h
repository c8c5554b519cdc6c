#pragma once

// One-time costs, measured where they happen: in a fresh process. A benchmark runs this program again with
// "--sample=NAME"; the child runs the sample of that name, prints the figure it measured and exits. Each
// iteration of the benchmark is one child.
//
//   int main(int argc, char** argv)
//   {
//       if (auto status = bench::runSampleIfAsked(argc, argv, samples))
//           return *status;
//       ... benchmark::Initialize ...
//   }

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace orvane::bench {

// A sample measures one thing once and returns its figure (milliseconds unless the benchmark says otherwise).
using Sample = std::function<double()>;

inline std::optional<int> runSampleIfAsked(int argc, char** argv, const std::map<std::string, Sample>& samples)
{
    const std::string flag = "--sample=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(flag, 0) != 0)
            continue;
        const auto sample = samples.find(argument.substr(flag.size()));
        if (sample == samples.end()) {
            std::fprintf(stderr, "no sample %s\n", argument.c_str());
            return 2;
        }
        std::printf("%.6f\n", sample->second());
        std::fflush(stdout);
        // Quickly, as the benchmarked program ends: no static destructor runs under its threads.
        ::_exit(0);
    }
    return std::nullopt;
}

// Runs the named sample in a child process of this program (its standard error goes to ours); nullopt when
// the child cannot be started, fails or prints no figure.
inline std::optional<double> sampleInChild(const std::string& name)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::string program = "/proc/self/exe", argument = "--sample=" + name;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    char chunk[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty())
        return std::nullopt;
    return std::strtod(output.c_str(), nullptr);
}

// A benchmark whose every iteration is one child running the named sample: its figure, in milliseconds, is
// the iteration's (manual) time.
inline void childSampleBenchmark(benchmark::State& state, const std::string& sample)
{
    for (auto _ : state) {
        const auto ms = sampleInChild(sample);
        if (!ms) {
            state.SkipWithError("the child process failed");
            break;
        }
        state.SetIterationTime(*ms / 1000.0);
    }
}

// The body of a benchmark program's main() after its own set-up.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace orvane::bench
