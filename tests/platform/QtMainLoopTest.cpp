#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <thread>
#include <vector>

#include "platform/qt/QtMainLoop.h"

using namespace orvane;

namespace {
int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};
} // namespace

// Runs the real Qt loop; the loop quits as soon as the work under test is done (a long safety timer
// only ends a broken test).
TEST(QtMainLoop, PostFromAnotherThreadRunsOnTheMainThreadInOrder)
{
    QCoreApplication app(argc, argv);
    auto loop = platform::makeQtMainLoop();
    std::vector<int> order;
    bool onMain = true;
    std::thread worker([&] {
        EXPECT_FALSE(loop->isMainThread());
        for (int i = 0; i < 3; ++i)
            loop->post([&, i] {
                onMain = onMain && loop->isMainThread();
                order.push_back(i);
                if (i == 2)
                    app.quit();
            });
    });
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain);
}

TEST(QtMainLoop, InvalidatedTimerNeverRuns)
{
    QCoreApplication app(argc, argv);
    auto loop = platform::makeQtMainLoop();
    int fired = 0, repeats = 0;
    auto cancelled = loop->startTimer(0.0, [&] { ++fired; });
    cancelled->invalidate();
    std::shared_ptr<platform::Timer> repeating;
    repeating = loop->startTimer(
        0.001,
        [&] {
            if (++repeats == 3) {
                repeating->invalidate();
                loop->postAfter(0.01, [&] { app.quit(); });
            }
        },
        true);
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(repeats, 3);
}
