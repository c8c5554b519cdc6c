#pragma once

#include <atomic>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Process.h"

namespace orvane::test {

// A child that never ran. The test sets its state; terminate() and wait() record that they were called.
// terminate() ends it with 128 + SIGTERM unless the test clears exitsOnTerminate (a child that ignores
// the signal). wait() never blocks: the child counts as ended from then on and gives exitStatus.
class FakeChildProcess final : public platform::ChildProcess {
public:
    explicit FakeChildProcess(int pid = 4000) : processId(pid) {}

    std::atomic<int> processId;
    std::atomic<bool> running{true};
    std::atomic<int> exitStatus{0};
    std::atomic<bool> exitsOnTerminate{true};
    std::atomic<bool> terminated{false}; // terminate() was called
    std::atomic<int> waits{0};           // how often wait() was called

    int pid() const override { return processId; }
    bool isRunning() override { return running; }
    void terminate() override
    {
        terminated = true;
        if (exitsOnTerminate && running) {
            running = false;
            exitStatus = 128 + SIGTERM;
        }
    }
    int wait() override
    {
        ++waits;
        running = false;
        return exitStatus;
    }
};

// A platform::ProcessLauncher that starts nothing. It records every ProcessSpec it is given (spawn and
// run alike, in order) and answers from what the test queued, each answer used once, in order.
//
// Like the real launcher it refuses an executable that is not an absolute path, with the same kind of
// message, before using an answer. spawn() with nothing queued hands out a new running FakeChildProcess
// (pids 5000, 5001, ...); run() with nothing queued fails with an error that names the program, so an
// unexpected run never passes for a successful one. Every child handed out is kept in children().
// Thread-safe.
class RecordingProcessLauncher final : public platform::ProcessLauncher {
public:
    using SpawnResult = Result<std::shared_ptr<platform::ChildProcess>, std::string>;
    using RunResult = Result<platform::ProcessOutput, std::string>;

    void queueSpawn(std::shared_ptr<FakeChildProcess> child)
    {
        std::lock_guard lock(m_mutex);
        m_spawns.emplace_back(std::move(child));
    }
    void queueSpawnFailure(std::string error)
    {
        std::lock_guard lock(m_mutex);
        m_spawns.emplace_back(std::move(error));
    }
    void queueRun(platform::ProcessOutput output)
    {
        std::lock_guard lock(m_mutex);
        m_runs.emplace_back(std::move(output));
    }
    void queueRunFailure(std::string error)
    {
        std::lock_guard lock(m_mutex);
        m_runs.push_back(RunResult::failure(std::move(error)));
    }

    std::vector<platform::ProcessSpec> specs() const
    {
        std::lock_guard lock(m_mutex);
        return m_specs;
    }
    std::vector<std::shared_ptr<FakeChildProcess>> children() const
    {
        std::lock_guard lock(m_mutex);
        return m_children;
    }

    SpawnResult spawn(const platform::ProcessSpec& spec) override
    {
        std::lock_guard lock(m_mutex);
        m_specs.push_back(spec);
        if (!isAbsolute(spec))
            return SpawnResult::failure(notAbsolute(spec));
        std::shared_ptr<FakeChildProcess> child;
        if (m_spawns.empty()) {
            child = std::make_shared<FakeChildProcess>(m_nextPid++);
        } else {
            auto next = std::move(m_spawns.front());
            m_spawns.pop_front();
            if (auto* error = std::get_if<std::string>(&next))
                return SpawnResult::failure(std::move(*error));
            child = std::get<std::shared_ptr<FakeChildProcess>>(std::move(next));
        }
        m_children.push_back(child);
        return std::shared_ptr<platform::ChildProcess>(child);
    }

    RunResult run(const platform::ProcessSpec& spec) override
    {
        std::lock_guard lock(m_mutex);
        m_specs.push_back(spec);
        if (!isAbsolute(spec))
            return RunResult::failure(notAbsolute(spec));
        if (m_runs.empty())
            return RunResult::failure("RecordingProcessLauncher: no output queued for " + spec.executable);
        auto next = std::move(m_runs.front());
        m_runs.pop_front();
        return next;
    }

private:
    static bool isAbsolute(const platform::ProcessSpec& spec)
    {
        return !spec.executable.empty() && spec.executable.front() == '/';
    }
    static std::string notAbsolute(const platform::ProcessSpec& spec)
    {
        return "cannot start " + spec.executable + ": the program must be given as an absolute path";
    }

    mutable std::mutex m_mutex;
    std::deque<std::variant<std::shared_ptr<FakeChildProcess>, std::string>> m_spawns;
    std::deque<RunResult> m_runs;
    std::vector<platform::ProcessSpec> m_specs;
    std::vector<std::shared_ptr<FakeChildProcess>> m_children;
    int m_nextPid = 5000;
};

} // namespace orvane::test
