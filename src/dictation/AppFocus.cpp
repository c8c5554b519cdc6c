#include "dictation/AppFocus.h"

#include <algorithm>
#include <memory>

#include "platform/Platform.h"

namespace orvane::AppFocus {

namespace {

struct State {
    std::optional<platform::RunningApplication> lastExternal;
    // The observation and the center it was made on; its presence makes start() do nothing.
    std::optional<platform::NotificationCenter::Observation> observer;
    std::weak_ptr<platform::NotificationCenter> center;
};

State& state()
{
    static State s;
    return s;
}

bool started()
{
    return state().observer.has_value() && !state().center.expired();
}

// Takes the front application as the last external one when it is another, live application.
void sample()
{
    auto front = platform::workspace().frontApplication();
    if (!front || isThisApplication(*front))
        return;
    state().lastExternal = std::move(front);
}

} // namespace

void start()
{
    if (started())
        return;
    // The first sample does not check the terminated state: the front application is alive.
    if (auto front = platform::workspace().frontApplication(); front && !isThisApplication(*front))
        state().lastExternal = std::move(front);
    const auto& center = platform::services().notifications;
    state().center = center;
    state().observer = center->observe(activationNotification, [] {
        auto front = platform::workspace().frontApplication();
        if (!front || isThisApplication(*front) || hasTerminated(*front))
            return;
        state().lastExternal = std::move(front);
    });
}

std::optional<platform::RunningApplication> lastExternal()
{
    if (started())
        sample();
    return state().lastExternal;
}

bool isThisApplication(const platform::RunningApplication& app)
{
    return app.identifier == platform::workspace().bundleIdentifier();
}

bool hasTerminated(const platform::RunningApplication& app)
{
    const auto running = platform::workspace().runningApplications();
    return std::none_of(running.begin(), running.end(),
                        [&](const platform::RunningApplication& other) { return other.pid == app.pid; });
}

} // namespace orvane::AppFocus
