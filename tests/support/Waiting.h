#pragma once

#include <functional>
#include <thread>

namespace orvane::test {

// Waits for another thread without sleeping or reading the clock; the bound is a count of turns.
inline bool waitUntil(const std::function<bool()>& done)
{
    for (long turn = 0; turn < 50'000'000; ++turn) {
        if (done())
            return true;
        std::this_thread::yield();
    }
    return done();
}

} // namespace orvane::test
