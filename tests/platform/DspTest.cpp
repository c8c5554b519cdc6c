#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "platform/Dsp.h"

using namespace orvane::platform;

namespace {

constexpr std::size_t N = Dsp::RealFft::size;
constexpr std::size_t B = Dsp::RealFft::bins;

struct Packed {
    std::vector<float> real = std::vector<float>(B);
    std::vector<float> imaginary = std::vector<float>(B);
};

Packed transform(Dsp::RealFft& fft, const std::vector<float>& input)
{
    Packed out;
    EXPECT_TRUE(fft.forward(input, out.real, out.imaginary));
    return out;
}

// The plain DFT sum X[k] in double precision.
std::complex<double> dft(const std::vector<float>& x, std::size_t k)
{
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < x.size(); ++n)
        sum += static_cast<double>(x[n]) * std::polar(1.0, -2.0 * std::numbers::pi * double(k * n % N) / double(N));
    return sum;
}

std::vector<float> randomSamples(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(N);
    for (float& s : x)
        s = uniform(random);
    return x;
}

} // namespace

TEST(Dsp, HannWindowIsTheNormalisedFormula)
{
    std::vector<float> w(N);
    Dsp::hannWindow(w);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_NEAR(w[N / 4], 0.8165f, 1e-6f);
    EXPECT_NEAR(w[N / 2], 1.633f, 1e-6f);
    for (std::size_t n = 1; n < N; ++n) {
        EXPECT_NEAR(w[n], 0.8165 * (1 - std::cos(2 * std::numbers::pi * double(n) / double(N))), 2e-6) << n;
        EXPECT_NEAR(w[n], w[N - n], 2e-6) << n; // periodic: symmetric about N / 2
    }
}

TEST(Dsp, RmsProductAndMagnitudes)
{
    EXPECT_FLOAT_EQ(Dsp::rms(std::vector<float>{3, -4, 3, -4}), 3.5355339f);
    EXPECT_EQ(Dsp::rms({}), 0.0f);

    std::vector<float> out(3, -1.0f);
    Dsp::multiply(std::vector<float>{1, 2, 3}, std::vector<float>{4, -5}, out);
    EXPECT_EQ(out, (std::vector<float>{4, -10, -1})); // only over the shortest

    Dsp::magnitudes(std::vector<float>{3, 0, -5}, std::vector<float>{4, -2, 12}, out);
    EXPECT_EQ(out, (std::vector<float>{5, 2, 13}));
}

TEST(Dsp, ForwardFftMatchesTwiceThePlainDftInPackedForm)
{
    auto fft = Dsp::makeRealFft();
    ASSERT_TRUE(fft);
    const auto x = randomSamples(7);
    const Packed out = transform(*fft, x);
    // Each bin sums 1024 terms of magnitude <= 1: allow float rounding relative to that scale.
    const double tolerance = 2e-3;
    EXPECT_NEAR(out.real[0], 2 * dft(x, 0).real(), tolerance);
    EXPECT_NEAR(out.imaginary[0], 2 * dft(x, N / 2).real(), tolerance);
    for (std::size_t k = 1; k < B; ++k) {
        const auto expected = 2.0 * dft(x, k);
        EXPECT_NEAR(out.real[k], expected.real(), tolerance) << k;
        EXPECT_NEAR(out.imaginary[k], expected.imag(), tolerance) << k;
    }
}

TEST(Dsp, DcAndNyquistShareBinZero)
{
    auto fft = Dsp::makeRealFft();
    ASSERT_TRUE(fft);
    struct Case {
        const char* name;
        float (*sample)(std::size_t n);
        float real0, imaginary0;
    };
    const Case cases[] = {
        {"DC", [](std::size_t) { return 0.5f; }, 1024.0f, 0.0f},
        {"Nyquist", [](std::size_t n) { return n % 2 ? -0.25f : 0.25f; }, 0.0f, 512.0f},
    };
    for (const auto& c : cases) {
        std::vector<float> x(N);
        for (std::size_t n = 0; n < N; ++n)
            x[n] = c.sample(n);
        const Packed out = transform(*fft, x);
        EXPECT_NEAR(out.real[0], c.real0, 1e-3) << c.name;
        EXPECT_NEAR(out.imaginary[0], c.imaginary0, 1e-3) << c.name;
        for (std::size_t k = 1; k < B; ++k) {
            EXPECT_NEAR(out.real[k], 0, 1e-3) << c.name << " bin " << k;
            EXPECT_NEAR(out.imaginary[k], 0, 1e-3) << c.name << " bin " << k;
        }
    }
}

TEST(Dsp, ForwardRefusesShortArrays)
{
    auto fft = Dsp::makeRealFft();
    ASSERT_TRUE(fft);
    std::vector<float> input(N), shortInput(N - 1), real(B, 9.0f), imaginary(B, 9.0f), shortOut(B - 1);
    EXPECT_FALSE(fft->forward(shortInput, real, imaginary));
    EXPECT_FALSE(fft->forward(input, shortOut, imaginary));
    EXPECT_FALSE(fft->forward(input, real, shortOut));
    EXPECT_EQ(real, std::vector<float>(B, 9.0f));
}

// Transforms made and run on several threads at once give the same result as one alone: each object
// works on arrays of its own.
TEST(Dsp, TransformsRunOnSeveralThreadsAtOnce)
{
    const auto x = randomSamples(11);
    auto reference = Dsp::makeRealFft();
    ASSERT_TRUE(reference);
    const Packed expected = transform(*reference, x);

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            auto fft = Dsp::makeRealFft();
            if (!fft) {
                ++mismatches[t];
                return;
            }
            Packed out;
            for (int i = 0; i < 200; ++i) {
                fft->forward(x, out.real, out.imaginary);
                if (out.real != expected.real || out.imaginary != expected.imaginary)
                    ++mismatches[t];
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
