#pragma once

#include <functional>
#include <memory>

namespace orvane::platform {

// A timer scheduled on the main loop. After invalidate() returns (on the main thread) the timer's function
// never runs again; invalidating twice is harmless.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// The one main loop of the process. All controller state, views and timers live on it.
// post() and postAfter() may be called from any thread; startTimer() only on the main thread.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Runs fn on the main thread in a later turn, in FIFO order, even when called on the main thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on the main thread after the given seconds (not cancellable).
    virtual void postAfter(double seconds, std::function<void()> fn) = 0;
    // Runs fn after the given seconds, and then every `seconds` again when repeats is true, until the
    // handle is invalidated. Dropping the last handle invalidates the timer.
    virtual std::shared_ptr<Timer> startTimer(double seconds, std::function<void()> fn, bool repeats = false) = 0;
    virtual bool isMainThread() const = 0;
};

} // namespace orvane::platform
