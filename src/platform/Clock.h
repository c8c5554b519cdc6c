#pragma once

#include <chrono>
#include <memory>

namespace orvane::platform {

// The only source of time in the system. now() is monotonic seconds for durations and timeouts;
// wallNow() is the wall clock for stamps. Safe to call from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

// The real clocks (steady_clock and system_clock).
std::shared_ptr<Clock> makeSystemClock();

} // namespace orvane::platform
