#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundations/Neon.h"

using namespace orvane;

namespace {

void expectColor(const Color& actual, const Color& expected, const char* what)
{
    EXPECT_NEAR(actual.red, expected.red, 1e-12) << what;
    EXPECT_NEAR(actual.green, expected.green, 1e-12) << what;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-12) << what;
    EXPECT_EQ(actual.opacity, 1.0) << what;
}

struct PaletteGuard {
    ~PaletteGuard() { Neon::setPalette(Palette::cyberpunk); }
};

} // namespace

TEST(Neon, StartsAsCyberpunkAndRebuildsColoursFromThePaletteAtEveryRead)
{
    PaletteGuard guard;
    EXPECT_EQ(Neon::palette(), Palette::cyberpunk);
    expectColor(Neon::mid(), {0.03, 0.04, 0.07}, "cyberpunk mid");
    Neon::setPalette(Palette::midnight);
    expectColor(Neon::mid(), {0.04, 0.05, 0.11}, "midnight mid");
    expectColor(Neon::accent(), {0.55, 0.72, 0.95}, "midnight accent");
    Neon::setPalette(Palette::business);
    expectColor(Neon::third(), {0.55, 0.60, 0.68}, "business third");
    expectColor(Neon::muted(), {0.62, 0.65, 0.70}, "business muted");
}

TEST(Neon, ScaleRunsFromAccentThroughSecondToThird)
{
    PaletteGuard guard;
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (Palette palette : allCases<Palette>()) {
        Neon::setPalette(palette);
        const struct {
            double t;
            Color expected;
        } cases[] = {
            {-1, Neon::accent()},
            {0, Neon::accent()},
            {0.5, Neon::second()},
            {1, Neon::third()},
            {7, Neon::third()},
            // A broken figure never gives a NaN colour: it takes the scale's first colour.
            {std::nan(""), Neon::accent()},
            {inf, Neon::accent()},
            {-inf, Neon::accent()},
        };
        for (const auto& c : cases)
            expectColor(Neon::scaleColor(c.t), c.expected, std::to_string(c.t).c_str());
    }
    Neon::setPalette(Palette::cyberpunk);
    expectColor(Neon::scaleColor(0.25), {0.495, 0.60, 1.00}, "cyberpunk 0.25");
    expectColor(Neon::scaleColor(0.75), {0.815, 0.30, 0.81}, "cyberpunk 0.75");
}
