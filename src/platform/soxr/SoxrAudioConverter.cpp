#include "platform/AudioConverter.h"

#include <algorithm>
#include <cmath>

#include <soxr.h>

namespace orvane::platform {

namespace {

constexpr double kLowestRate = 1000;
constexpr double kHighestRate = 1'000'000;
// Output floats asked of the resampler per call.
constexpr std::size_t kChunk = 4096;

std::int16_t toInt16(float sample)
{
    const float scaled = sample * 32768.0f;
    if (std::isnan(scaled))
        return 0;
    return static_cast<std::int16_t>(std::lrint(std::clamp(scaled, -32768.0f, 32767.0f)));
}

// libsoxr on mono float samples (the mix-down happens before it), single-threaded, default quality (HQ).
// At a 16 kHz input the resampler passes the samples through unchanged, without delay.
class SoxrAudioConverter final : public AudioConverter {
public:
    SoxrAudioConverter(AudioFormat input, soxr_t soxr) : m_input(input), m_soxr(soxr), m_out(kChunk) {}
    ~SoxrAudioConverter() override { soxr_delete(m_soxr); }
    SoxrAudioConverter(const SoxrAudioConverter&) = delete;
    SoxrAudioConverter& operator=(const SoxrAudioConverter&) = delete;

    const AudioFormat& inputFormat() const override { return m_input; }

    Result<std::vector<std::int16_t>> convert(const AudioBuffer& buffer) override
    {
        if (!(buffer.format() == m_input))
            return Result<std::vector<std::int16_t>>::failure("the buffer's format is not the converter's");
        const std::size_t frames = buffer.frameLength();
        if (frames == 0)
            return std::vector<std::int16_t>(); // no input: a null input would end the resampler's stream
        m_mono.resize(frames);
        if (m_input.channels == 1) {
            std::copy_n(buffer.channel(0).begin(), frames, m_mono.begin());
        } else {
            std::fill(m_mono.begin(), m_mono.end(), 0.0f);
            for (int c = 0; c < m_input.channels; ++c) {
                const auto samples = buffer.channel(c);
                for (std::size_t i = 0; i < frames; ++i)
                    m_mono[i] += samples[i];
            }
            const float count = static_cast<float>(m_input.channels);
            for (float& s : m_mono)
                s /= count;
        }

        std::vector<std::int16_t> result;
        result.reserve(
            static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * outputSampleRate / m_input.sampleRate)) +
            16);
        std::size_t consumed = 0;
        std::size_t produced = 0;
        do {
            std::size_t taken = 0;
            if (soxr_error_t error = soxr_process(m_soxr, m_mono.data() + consumed, frames - consumed, &taken,
                                                  m_out.data(), m_out.size(), &produced))
                return Result<std::vector<std::int16_t>>::failure(error);
            if (taken == 0 && produced == 0 && consumed < frames)
                return Result<std::vector<std::int16_t>>::failure("the resampler makes no progress");
            consumed += taken;
            append(result, produced);
        } while (consumed < frames || produced == m_out.size());
        return result;
    }

    Result<std::vector<std::int16_t>> flush() override
    {
        std::vector<std::int16_t> result;
        std::size_t produced = 0;
        do {
            if (soxr_error_t error = soxr_process(m_soxr, nullptr, 0, nullptr, m_out.data(), m_out.size(), &produced))
                return Result<std::vector<std::int16_t>>::failure(error);
            append(result, produced);
        } while (produced == m_out.size());
        if (soxr_error_t error = soxr_clear(m_soxr))
            return Result<std::vector<std::int16_t>>::failure(error);
        return result;
    }

private:
    void append(std::vector<std::int16_t>& result, std::size_t produced) const
    {
        for (std::size_t i = 0; i < produced; ++i)
            result.push_back(toInt16(m_out[i]));
    }

    const AudioFormat m_input;
    soxr_t m_soxr;
    std::vector<float> m_mono; // the mixed-down input of the current buffer
    std::vector<float> m_out;  // one chunk of resampled output
};

} // namespace

std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& input)
{
    if (!std::isfinite(input.sampleRate) || input.sampleRate < kLowestRate || input.sampleRate > kHighestRate ||
        input.channels < 1)
        return nullptr;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t soxr = soxr_create(input.sampleRate, AudioConverter::outputSampleRate, 1, &error, &io, &quality, &runtime);
    if (error || !soxr) {
        if (soxr)
            soxr_delete(soxr);
        return nullptr;
    }
    return std::make_unique<SoxrAudioConverter>(input, soxr);
}

} // namespace orvane::platform
