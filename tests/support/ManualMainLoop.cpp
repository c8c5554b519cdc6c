#include "ManualMainLoop.h"

#include <cmath>

namespace orvane::test {

double ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::chrono::system_clock::time_point ManualClock::wallNow() const
{
    std::lock_guard lock(m_mutex);
    return m_wallAtZero +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(m_now));
}

void ManualClock::advance(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_now += seconds;
}

void ManualClock::setWall(std::chrono::system_clock::time_point wall)
{
    std::lock_guard lock(m_mutex);
    m_wallAtZero =
        wall - std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(m_now));
}

namespace {
class ManualTimer final : public platform::Timer {
public:
    explicit ManualTimer(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    ~ManualTimer() override { invalidate(); }
    void invalidate() override { *m_cancelled = true; }
    bool isValid() const override { return !*m_cancelled; }

private:
    std::shared_ptr<bool> m_cancelled;
};
} // namespace

ManualMainLoop::ManualMainLoop(std::shared_ptr<ManualClock> clock)
    : m_clock(std::move(clock)), m_mainThread(std::this_thread::get_id())
{}

void ManualMainLoop::schedule(double at, std::function<void()> fn, std::shared_ptr<bool> cancelled)
{
    std::lock_guard lock(m_mutex);
    m_items.emplace(Key{at, m_sequence++}, Item{std::move(fn), std::move(cancelled)});
}

void ManualMainLoop::post(std::function<void()> fn)
{
    schedule(m_clock->now(), std::move(fn), nullptr);
}

void ManualMainLoop::postAfter(double seconds, std::function<void()> fn)
{
    schedule(m_clock->now() + std::max(seconds, 0.0), std::move(fn), nullptr);
}

std::shared_ptr<platform::Timer> ManualMainLoop::startTimer(double seconds, std::function<void()> fn, bool repeats)
{
    auto cancelled = std::make_shared<bool>(false);
    auto timer = std::make_shared<ManualTimer>(cancelled);
    const double interval = std::max(seconds, 0.0);
    if (repeats) {
        scheduleRepeat(std::make_shared<Repeater>(Repeater{interval, std::move(fn), cancelled}));
    } else {
        schedule(
            m_clock->now() + interval,
            [fn = std::move(fn), cancelled] {
                *cancelled = true;
                fn();
            },
            cancelled);
    }
    return timer;
}

// Each firing schedules the next one, so a repeating timer never runs twice at one moment.
void ManualMainLoop::scheduleRepeat(std::shared_ptr<Repeater> repeater)
{
    auto cancelled = repeater->cancelled;
    const double at = m_clock->now() + repeater->interval;
    schedule(
        at,
        [this, repeater] {
            scheduleRepeat(repeater);
            repeater->fn();
        },
        cancelled);
}

bool ManualMainLoop::runOneDueAt(double limit)
{
    Item item;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_items.begin();
        if (it == m_items.end() || it->first.first > limit)
            return false;
        item = std::move(it->second);
        m_items.erase(it);
    }
    if (!item.cancelled || !*item.cancelled)
        item.fn();
    return true;
}

void ManualMainLoop::runUntilIdle()
{
    while (runOneDueAt(m_clock->now())) {
    }
}

void ManualMainLoop::advanceBy(double dt)
{
    const double end = m_clock->now() + dt;
    for (;;) {
        double next;
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty() || m_items.begin()->first.first > end)
                break;
            next = m_items.begin()->first.first;
        }
        if (next > m_clock->now())
            m_clock->advance(next - m_clock->now());
        runUntilIdle();
    }
    if (end > m_clock->now())
        m_clock->advance(end - m_clock->now());
    runUntilIdle();
}

std::size_t ManualMainLoop::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

} // namespace orvane::test
