#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ManualMainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"

using namespace orvane;

TEST(ManualMainLoop, PostRunsInOrderInALaterTurn)
{
    test::ManualMainLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualMainLoop, DelayedWorkRunsAtItsOwnVirtualTime)
{
    test::ManualMainLoop loop;
    const double start = loop.clock()->now();
    std::vector<double> at;
    loop.postAfter(2.0, [&] { at.push_back(loop.clock()->now() - start); });
    loop.postAfter(0.5, [&] { at.push_back(loop.clock()->now() - start); });
    loop.advanceBy(1.0);
    EXPECT_EQ(at, (std::vector<double>{0.5}));
    loop.advanceBy(1.0);
    EXPECT_EQ(at, (std::vector<double>{0.5, 2.0}));
    EXPECT_DOUBLE_EQ(loop.clock()->now() - start, 2.0);
}

TEST(ManualMainLoop, TimersRepeatUntilInvalidated)
{
    test::ManualMainLoop loop;
    int fired = 0;
    auto timer = loop.startTimer(
        2.0, [&] { ++fired; }, true);
    loop.advanceBy(7.0);
    EXPECT_EQ(fired, 3);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    loop.advanceBy(10.0);
    EXPECT_EQ(fired, 3);

    int once = 0;
    auto single = loop.startTimer(1.0, [&] { ++once; });
    loop.advanceBy(5.0);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single->isValid());

    int dropped = 0;
    loop.startTimer(1.0, [&] { ++dropped; }); // the handle goes at once: the timer goes with it
    loop.advanceBy(5.0);
    EXPECT_EQ(dropped, 0);
}

TEST(ManualMainLoop, WallClockMovesWithVirtualTime)
{
    test::ManualMainLoop loop;
    auto wall = loop.clock()->wallNow();
    loop.advanceBy(90.0);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(loop.clock()->wallNow() - wall).count(), 90);
}

TEST(SerialQueue, RunsInOrderOffTheCallersThread)
{
    platform::SerialQueue queue("app.orvane.test");
    std::vector<int> seen;
    std::atomic<bool> offThread{true};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            seen.push_back(i);
            if (std::this_thread::get_id() == caller)
                offThread = false;
        });
    bool current = false;
    queue.sync([&] { current = queue.isCurrent(); });
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(offThread);
    EXPECT_TRUE(current);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(NotificationCenter, PostsSynchronouslyToObserversOfTheName)
{
    platform::NotificationCenter center;
    std::vector<std::string> calls;
    auto a = center.observe("Orvane.triggerChanged", [&] { calls.push_back("a"); });
    auto b = center.observe("Orvane.triggerChanged", [&] { calls.push_back("b"); });
    auto other = center.observe("Orvane.other", [&] { calls.push_back("other"); });
    center.post("Orvane.triggerChanged");
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));

    calls.clear();
    a.cancel();
    center.post("Orvane.triggerChanged");
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
}

TEST(NotificationCenter, ObserverRemovedDuringAPostIsNotCalled)
{
    platform::NotificationCenter center;
    platform::NotificationCenter::Observation second;
    int secondCalls = 0;
    auto first = center.observe("n", [&] { second.cancel(); });
    second = center.observe("n", [&] { ++secondCalls; });
    center.post("n");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, ObservationMayOutliveTheCenter)
{
    platform::NotificationCenter::Observation kept;
    {
        platform::NotificationCenter center;
        kept = center.observe("n", [] {});
    }
    kept.cancel(); // must not touch the destroyed center
}
