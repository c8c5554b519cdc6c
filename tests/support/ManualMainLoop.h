#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/MainLoop.h"

namespace orvane::test {

// Virtual time for tests. now() starts at 1000 s; wallNow() starts at 2026-03-05T09:14:07Z and moves with
// now(). Only the owning ManualMainLoop (or the test) moves it.
class ManualClock final : public platform::Clock {
public:
    double now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    void advance(double seconds);
    // Moves the wall clock without moving monotonic time (as a user changing the clock would).
    void setWall(std::chrono::system_clock::time_point wall);

private:
    mutable std::mutex m_mutex;
    double m_now = 1000.0;
    std::chrono::system_clock::time_point m_wallAtZero =
        std::chrono::system_clock::time_point(std::chrono::seconds(1772702047)) - std::chrono::seconds(1000);
};

// A main loop that runs only when the test says so, in virtual time. Work posted from any thread is
// queued; runUntilIdle() and advanceBy() run it on the test's thread, which counts as the main thread.
class ManualMainLoop final : public platform::MainLoop {
public:
    explicit ManualMainLoop(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>());

    void post(std::function<void()> fn) override;
    void postAfter(double seconds, std::function<void()> fn) override;
    std::shared_ptr<platform::Timer> startTimer(double seconds, std::function<void()> fn,
                                                bool repeats = false) override;
    bool isMainThread() const override { return std::this_thread::get_id() == m_mainThread; }

    // Runs everything that is due now, including work that this work posts; time does not move.
    void runUntilIdle();
    // Moves time forward by dt, running due work in time order (each at its own time), then runUntilIdle().
    void advanceBy(double dt);
    // Number of queued items (due or not), timers included.
    std::size_t pending() const;

    const std::shared_ptr<ManualClock>& clock() const { return m_clock; }

private:
    struct Item {
        std::function<void()> fn;
        std::shared_ptr<bool> cancelled;
    };
    struct Repeater {
        double interval;
        std::function<void()> fn;
        std::shared_ptr<bool> cancelled;
    };
    using Key = std::pair<double, std::uint64_t>; // due time, then FIFO order

    void scheduleRepeat(std::shared_ptr<Repeater> repeater);

    void schedule(double at, std::function<void()> fn, std::shared_ptr<bool> cancelled);
    bool runOneDueAt(double limit);

    std::shared_ptr<ManualClock> m_clock;
    std::thread::id m_mainThread;
    mutable std::mutex m_mutex;
    std::map<Key, Item> m_items;
    std::uint64_t m_sequence = 0;
};

} // namespace orvane::test
