#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace orvane::platform {

// Single-precision signal helpers of the level meter. Every function is pure and may run on any thread.
namespace Dsp {

// The normalised Hann window of window.size() = N points: w[n] = 0.8165 x (1 - cos(2 pi n / N)),
// n = 0 ... N - 1. The factor is the rounded value the meter's levels were tuned with (about sqrt(2/3),
// which makes the window's mean square 1), written exactly as 0.8165.
void hannWindow(std::span<float> window);

// The square root of the mean of the squares; 0 for no samples.
float rms(std::span<const float> samples);

// out[i] = a[i] x b[i] over the shortest of the three.
void multiply(std::span<const float> a, std::span<const float> b, std::span<float> out);

// out[k] = sqrt(real[k]^2 + imaginary[k]^2) over the shortest of the three.
void magnitudes(std::span<const float> real, std::span<const float> imaginary, std::span<float> out);

// The forward real FFT of `size` points in packed form. With X[k] the plain DFT sum
// X[k] = sum over n of x[n] e^(-2 pi i k n / size), it gives, for bins 1 ... bins - 1,
// real[k] = 2 Re X[k] and imaginary[k] = 2 Im X[k]; bin 0 packs real[0] = 2 X[0] (the DC term) and
// imaginary[0] = 2 X[size / 2] (the Nyquist term).
//
// One object belongs to one thread at a time: it owns its working arrays. Different objects may run on
// different threads at once.
class RealFft {
public:
    static constexpr std::size_t size = 1024;
    static constexpr std::size_t bins = size / 2;

    virtual ~RealFft() = default;

    // Transforms input[0 ... size - 1] into real[0 ... bins - 1] and imaginary[0 ... bins - 1]. Returns
    // false, writing nothing, when input holds fewer than `size` samples or real or imaginary fewer than
    // `bins`.
    virtual bool forward(std::span<const float> input, std::span<float> real, std::span<float> imaginary) = 0;
};

// A new transform, or nullptr when its plan or working arrays cannot be made (memory exhausted). Any thread.
std::unique_ptr<RealFft> makeRealFft();

} // namespace Dsp

} // namespace orvane::platform
