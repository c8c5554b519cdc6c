#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "TestPlatform.h"
#include "dictation/hud/HUDModel.h"

using namespace orvane;

namespace {

// One semi-implicit Euler step of a critically damped spring of stiffness k, with the meter's limits.
void step(double& x, double& v, double target, double k, double h)
{
    v += h * (k * (target - x) - 2 * std::sqrt(k) * v);
    x += h * v;
    if (x > 1 || x < 0) {
        x = std::clamp(x, 0.0, 1.0);
        v = 0;
    }
}

std::vector<double> frame(double level)
{
    return std::vector<double>(HUDModel::bandCount, level);
}

class MeterPhysicsTest : public ::testing::Test {
protected:
    void pushAfter(double seconds, const std::vector<double>& input)
    {
        platform.clock().advance(seconds);
        model.push(input);
    }

    test::TestPlatform platform;
    HUDModel model;
};

TEST_F(MeterPhysicsTest, OneShortStepFromRestRisesWithStiffness560)
{
    model.push(frame(0));       // the first push: nothing moves, but the clock is taken
    pushAfter(0.001, frame(1)); // 1 ms later: dt = 1/240, a single step
    EXPECT_DOUBLE_EQ(model.targets()[0], 0.85);
    EXPECT_DOUBLE_EQ(model.velocity()[0], 560 * 0.85 / 240);
    EXPECT_DOUBLE_EQ(model.bands()[0], 560 * 0.85 / 240 / 240);
    // Energy: a = min(dt x 60 x 0.85, 1) of the raw mean 1; the phase moves by 4.2 x energy per frame.
    EXPECT_DOUBLE_EQ(model.energy(), 0.25 * 0.85);
    EXPECT_DOUBLE_EQ(model.phase(), 0.25 * 0.85 * 4.2);
}

TEST_F(MeterPhysicsTest, FallingBandUsesStiffness150)
{
    model.push(frame(1));
    for (int i = 0; i < 10; ++i)
        pushAfter(0.035, frame(1));
    double x = model.bands()[5], v = model.velocity()[5];
    const double target = model.targets()[5] * 0.15;
    ASSERT_GT(x, target);
    pushAfter(0.005, frame(0)); // dt 0.005: one step
    double soft = x, softV = v;
    step(soft, softV, target, 150, 0.005);
    step(x, v, target, 560, 0.005);
    // (The virtual clock's sums are not exact binary fractions: dt is 0.005 within rounding.)
    EXPECT_NEAR(model.bands()[5], soft, 1e-9);
    EXPECT_NEAR(model.velocity()[5], softV, 1e-9);
    EXPECT_NE(model.bands()[5], x);
}

TEST_F(MeterPhysicsTest, StepIsClampedAndCutIntoSubStepsOfAtMostA120th)
{
    const struct {
        double gap;
        double dt;
        int steps;
    } cases[] = {
        {0.001, 1.0 / 240, 1}, // raised to 1/240
        {1.0 / 120, 1.0 / 120, 1},
        {0.02, 0.02, 3},
        {2.0, 1.0 / 15, 8}, // a stalled main thread: lowered to 1/15
    };
    for (const auto& c : cases) {
        model.reset();
        model.push(frame(0.2));
        for (int i = 0; i < 3; ++i)
            pushAfter(0.03, frame(0.2));
        std::vector<double> x = model.bands(), v = model.velocity(), t = model.targets();
        const double energy = model.energy(), phase = model.phase();
        std::vector<double> input = frame(0);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = (i % 4) / 3.0;
        pushAfter(c.gap, input);
        double mean = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            t[i] += (input[i] - t[i]) * 0.85;
            for (int s = 0; s < c.steps; ++s)
                step(x[i], v[i], t[i], x[i] < t[i] ? 560 : 150, c.dt / c.steps);
            EXPECT_NEAR(model.bands()[i], x[i], 1e-9) << c.gap << " band " << i;
            EXPECT_NEAR(model.velocity()[i], v[i], 1e-9) << c.gap << " band " << i;
            mean += input[i] / 28;
        }
        const double a = std::min(c.dt * 60 * (energy < mean ? 0.85 : 0.42), 1.0);
        EXPECT_NEAR(model.energy(), energy + (mean - energy) * a, 1e-12) << c.gap;
        EXPECT_NEAR(model.phase(), phase + model.energy() * 4.2, 1e-9) << c.gap;
    }
}

TEST_F(MeterPhysicsTest, AStallNeverOvershootsTheTarget)
{
    model.push(frame(0));
    pushAfter(2.0, frame(1));
    // One step of 1/15 s would throw the band far past its target (and hold it at 1); sub-steps rise
    // short of it, still moving.
    double x = 0, v = 0;
    step(x, v, 0.85, 560, 1.0 / 15);
    ASSERT_EQ(x, 1.0);
    for (double band : model.bands()) {
        EXPECT_GT(band, 0.3);
        EXPECT_LT(band, 0.85);
    }
    EXPECT_GT(model.velocity()[0], 0);
}

TEST_F(MeterPhysicsTest, LevelsPushedPastTheLimitsAreHeldThereWithoutVelocity)
{
    model.push(frame(5));
    for (int i = 0; i < 20; ++i)
        pushAfter(0.035, frame(5));
    EXPECT_EQ(model.bands()[0], 1.0);
    EXPECT_EQ(model.velocity()[0], 0.0);
    for (int i = 0; i < 20; ++i)
        pushAfter(0.035, frame(-5));
    EXPECT_EQ(model.bands()[0], 0.0);
    EXPECT_EQ(model.velocity()[0], 0.0);
}

TEST_F(MeterPhysicsTest, FramesOfAnotherSizeChangeNothing)
{
    model.push(frame(0.5));
    const auto bands = model.bands();
    const double last = model.lastPush(), phase = model.phase(), energy = model.energy();
    int published = 0;
    model.setObserver([&] { ++published; });
    for (std::size_t size : {27u, 29u, 0u}) {
        platform.clock().advance(0.05);
        model.push(std::vector<double>(size, 1.0));
    }
    EXPECT_EQ(model.bands(), bands);
    EXPECT_EQ(model.lastPush(), last);
    EXPECT_EQ(model.phase(), phase);
    EXPECT_EQ(model.energy(), energy);
    EXPECT_EQ(published, 0);
}

TEST_F(MeterPhysicsTest, ResetReturnsToRestAndTheNextPushCountsAsTheFirst)
{
    model.push(frame(0.7));
    pushAfter(0.04, frame(0.9));
    model.reset();
    EXPECT_EQ(model.bands(), frame(0));
    EXPECT_EQ(model.velocity(), frame(0));
    EXPECT_EQ(model.targets(), frame(0));
    EXPECT_EQ(model.energy(), 0);
    EXPECT_EQ(model.phase(), 0);
    EXPECT_EQ(model.lastPush(), 0);

    platform.clock().advance(3);
    model.push(frame(0.6));
    HUDModel fresh;
    fresh.push(frame(0.6));
    EXPECT_EQ(model.bands(), fresh.bands());
    EXPECT_EQ(model.phase(), fresh.phase());
}

TEST_F(MeterPhysicsTest, PhaseWrapsBelow128PiAndBrokenLevelsCountAsSilence)
{
    constexpr double wrap = 128 * std::numbers::pi;
    model.push(frame(1));
    bool wrapped = false;
    double previous = model.phase();
    for (int i = 0; i < 200; ++i) {
        pushAfter(0.035, frame(1));
        ASSERT_GE(model.phase(), 0);
        ASSERT_LT(model.phase(), wrap);
        wrapped = wrapped || model.phase() < previous;
        previous = model.phase();
    }
    EXPECT_TRUE(wrapped);

    pushAfter(0.035, frame(std::numeric_limits<double>::quiet_NaN()));
    for (double band : model.bands())
        EXPECT_TRUE(std::isfinite(band));
    EXPECT_TRUE(std::isfinite(model.phase()));
    EXPECT_TRUE(std::isfinite(model.energy()));
}

} // namespace
