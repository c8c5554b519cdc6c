#include "platform/Dsp.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include <fftw3.h>

namespace orvane::platform::Dsp {

void hannWindow(std::span<float> window)
{
    const float n = static_cast<float>(window.size());
    const float step = 2.0f * std::numbers::pi_v<float> / n;
    for (std::size_t i = 0; i < window.size(); ++i)
        window[i] = 0.8165f * (1.0f - std::cos(step * static_cast<float>(i)));
}

float rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    float sum = 0;
    for (float s : samples)
        sum += s * s;
    return std::sqrt(sum / static_cast<float>(samples.size()));
}

void multiply(std::span<const float> a, std::span<const float> b, std::span<float> out)
{
    const std::size_t n = std::min({a.size(), b.size(), out.size()});
    for (std::size_t i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

void magnitudes(std::span<const float> real, std::span<const float> imaginary, std::span<float> out)
{
    const std::size_t n = std::min({real.size(), imaginary.size(), out.size()});
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::sqrt(real[i] * real[i] + imaginary[i] * imaginary[i]);
}

namespace {

constexpr int kSize = static_cast<int>(RealFft::size);

// The one plan of the process for a 1024-point real-to-complex transform, made on first use. FFTW's
// planner is not thread-safe, so planning happens under this lock; executing a plan on new arrays is, so
// every transform object runs the shared plan on arrays of its own. The plan lives until the process ends.
fftwf_plan sharedPlan()
{
    static std::mutex mutex;
    static fftwf_plan plan = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (!plan) {
        // The planner only looks at the arrays' alignment (FFTW_ESTIMATE writes nothing into them); arrays
        // from fftwf_malloc all share that alignment, which the new-array interface requires.
        float* in = fftwf_alloc_real(kSize);
        fftwf_complex* out = fftwf_alloc_complex(kSize / 2 + 1);
        if (in && out)
            plan = fftwf_plan_dft_r2c_1d(kSize, in, out, FFTW_ESTIMATE);
        fftwf_free(in);
        fftwf_free(out);
    }
    return plan;
}

class FftwRealFft final : public RealFft {
public:
    FftwRealFft(fftwf_plan plan, float* in, fftwf_complex* out) : m_plan(plan), m_in(in), m_out(out) {}
    ~FftwRealFft() override
    {
        fftwf_free(m_in);
        fftwf_free(m_out);
    }
    FftwRealFft(const FftwRealFft&) = delete;
    FftwRealFft& operator=(const FftwRealFft&) = delete;

    bool forward(std::span<const float> input, std::span<float> real, std::span<float> imaginary) override
    {
        if (input.size() < size || real.size() < bins || imaginary.size() < bins)
            return false;
        std::copy_n(input.begin(), size, m_in);
        fftwf_execute_dft_r2c(m_plan, m_in, m_out);
        real[0] = 2.0f * m_out[0][0];
        imaginary[0] = 2.0f * m_out[bins][0];
        for (std::size_t k = 1; k < bins; ++k) {
            real[k] = 2.0f * m_out[k][0];
            imaginary[k] = 2.0f * m_out[k][1];
        }
        return true;
    }

private:
    fftwf_plan m_plan; // shared, never destroyed
    float* m_in;
    fftwf_complex* m_out;
};

} // namespace

std::unique_ptr<RealFft> makeRealFft()
{
    fftwf_plan plan = sharedPlan();
    if (!plan)
        return nullptr;
    float* in = fftwf_alloc_real(kSize);
    fftwf_complex* out = fftwf_alloc_complex(kSize / 2 + 1);
    if (!in || !out) {
        fftwf_free(in);
        fftwf_free(out);
        return nullptr;
    }
    return std::make_unique<FftwRealFft>(plan, in, out);
}

} // namespace orvane::platform::Dsp
