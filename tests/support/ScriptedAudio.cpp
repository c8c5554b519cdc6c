#include "ScriptedAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include "platform/Platform.h"

namespace orvane::test {

using platform::AudioBuffer;
using platform::AudioFormat;
using platform::PlatformError;

namespace {

// One engine as the fake sees it; shared by the engine and the fake's list.
struct Slot {
    int number = 0;
    bool alive = true;
    bool running = false;
    bool voiceProcessing = false;
    std::shared_ptr<const std::function<void(const platform::AudioBufferRef&)>> tap;
    std::size_t bufferFrames = 0;
    AudioFormat format;
    // Frames fed but not yet a whole buffer, one vector per tap channel.
    std::vector<std::vector<float>> pending;
};

} // namespace

struct ScriptedAudio::State {
    AudioFormat input{48000, 2};
    std::optional<std::string> inputName = "Scripted Microphone";
    int startFailures = 0;
    PlatformError startError;
    std::optional<PlatformError> voiceProcessingError;
    platform::Authorization authorization = platform::Authorization::authorized;
    bool accessAnswer = true;
    double sinePhase = 0;
    Record record;
    std::vector<std::shared_ptr<Slot>> slots;

    std::shared_ptr<Slot> capturing() const
    {
        for (auto it = slots.rbegin(); it != slots.rend(); ++it)
            if ((*it)->alive && (*it)->running && (*it)->tap)
                return *it;
        return nullptr;
    }
};

namespace {

class ScriptedAudioEngine final : public platform::AudioEngine {
public:
    ScriptedAudioEngine(std::shared_ptr<ScriptedAudio::State> state, std::shared_ptr<Slot> slot)
        : m_state(std::move(state)), m_slot(std::move(slot))
    {}

    ~ScriptedAudioEngine() override
    {
        ++m_state->record.enginesDestroyed;
        m_slot->alive = false;
        m_slot->running = false;
        m_slot->tap.reset();
        m_slot->pending.clear();
    }

    std::optional<PlatformError> setVoiceProcessingEnabled(bool enabled) override
    {
        m_state->record.voiceProcessingRequests.push_back(enabled);
        if (enabled && m_state->voiceProcessingError) {
            m_slot->voiceProcessing = false;
            return m_state->voiceProcessingError;
        }
        m_slot->voiceProcessing = enabled;
        return std::nullopt;
    }

    bool isVoiceProcessingEnabled() const override { return m_slot->voiceProcessing; }

    AudioFormat inputFormat() override { return m_state->input; }

    void installTap(std::size_t bufferFrames, AudioFormat format,
                    std::function<void(const platform::AudioBufferRef&)> tap) override
    {
        m_state->record.taps.push_back({m_slot->number, bufferFrames, format});
        auto installed =
            tap && bufferFrames > 0 && format.channels > 0
                ? std::make_shared<const std::function<void(const platform::AudioBufferRef&)>>(std::move(tap))
                : nullptr;
        // As with a real stream, a tap of the same shape on a running engine continues the old one's buffer.
        const bool continues = m_slot->running && m_slot->tap && installed && m_slot->bufferFrames == bufferFrames &&
                               m_slot->format == format;
        m_slot->tap = std::move(installed);
        m_slot->bufferFrames = bufferFrames;
        m_slot->format = format;
        if (!continues)
            m_slot->pending.clear();
    }

    void removeTap() override
    {
        ++m_state->record.tapsRemoved;
        m_slot->tap.reset();
        m_slot->pending.clear();
    }

    std::optional<PlatformError> start() override
    {
        ++m_state->record.starts;
        if (m_state->startFailures > 0) {
            --m_state->startFailures;
            ++m_state->record.failedStarts;
            return m_state->startError;
        }
        m_slot->running = true;
        return std::nullopt;
    }

    void stop() override
    {
        ++m_state->record.stops;
        m_slot->running = false;
        m_slot->pending.clear();
    }

    bool isRunning() const override { return m_slot->running; }

private:
    std::shared_ptr<ScriptedAudio::State> m_state;
    std::shared_ptr<Slot> m_slot;
};

// The samples of `audio` in `format`'s channels (mean for one channel out of several, in turn otherwise)
// and at its rate (linear interpolation).
std::vector<std::vector<float>> convert(const AudioBuffer& audio, const AudioFormat& format)
{
    const int inChannels = audio.channelCount();
    const std::size_t inFrames = audio.frameLength();
    std::vector<std::vector<float>> mapped(static_cast<std::size_t>(format.channels));
    for (int c = 0; c < format.channels; ++c) {
        auto& out = mapped[static_cast<std::size_t>(c)];
        if (format.channels == 1 && inChannels > 1) {
            out.assign(inFrames, 0.0f);
            for (int k = 0; k < inChannels; ++k)
                for (std::size_t i = 0; i < inFrames; ++i)
                    out[i] += audio.channel(k)[i] / static_cast<float>(inChannels);
        } else {
            auto in = audio.channel(c % inChannels);
            out.assign(in.begin(), in.end());
        }
    }
    const double inRate = audio.format().sampleRate;
    if (inRate == format.sampleRate || inRate <= 0 || format.sampleRate <= 0 || inFrames == 0)
        return mapped;
    const double step = inRate / format.sampleRate;
    const auto outFrames = static_cast<std::size_t>(std::floor(static_cast<double>(inFrames - 1) / step)) + 1;
    for (auto& channel : mapped) {
        std::vector<float> resampled(outFrames);
        for (std::size_t i = 0; i < outFrames; ++i) {
            const double position = static_cast<double>(i) * step;
            const auto left = static_cast<std::size_t>(position);
            const std::size_t right = std::min(left + 1, inFrames - 1);
            const auto fraction = static_cast<float>(position - static_cast<double>(left));
            resampled[i] = channel[left] + (channel[right] - channel[left]) * fraction;
        }
        channel = std::move(resampled);
    }
    return mapped;
}

std::uint32_t readLE(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

} // namespace

ScriptedAudio::ScriptedAudio() : m_state(std::make_shared<State>()) {}

ScriptedAudio::~ScriptedAudio() = default;

void ScriptedAudio::setInputFormat(AudioFormat format)
{
    m_state->input = format;
}

void ScriptedAudio::setInputName(std::optional<std::string> name)
{
    m_state->inputName = std::move(name);
}

void ScriptedAudio::failStarts(int count, PlatformError error)
{
    m_state->startFailures += std::max(count, 0);
    m_state->startError = std::move(error);
}

void ScriptedAudio::failVoiceProcessing(std::optional<PlatformError> error)
{
    m_state->voiceProcessingError = std::move(error);
}

void ScriptedAudio::setMicrophoneAuthorization(platform::Authorization authorization)
{
    m_state->authorization = authorization;
}

void ScriptedAudio::setAccessAnswer(bool granted)
{
    m_state->accessAnswer = granted;
}

void ScriptedAudio::postConfigurationChanged()
{
    platform::mainLoop().post([] { platform::notifications().post(platform::Audio::configurationChanged); });
}

std::size_t ScriptedAudio::feedSine(double frequency, float amplitude, double seconds)
{
    auto slot = m_state->capturing();
    if (!slot || seconds <= 0)
        return 0;
    const double rate = slot->format.sampleRate;
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> samples(frames);
    const double step = 2 * std::numbers::pi * frequency / rate;
    for (auto& sample : samples) {
        sample = amplitude * static_cast<float>(std::sin(m_state->sinePhase));
        m_state->sinePhase = std::fmod(m_state->sinePhase + step, 2 * std::numbers::pi);
    }
    return feed(AudioBuffer::fromChannels(rate, {std::move(samples)}));
}

std::size_t ScriptedAudio::feedSilence(double seconds)
{
    auto slot = m_state->capturing();
    if (!slot || seconds <= 0)
        return 0;
    const double rate = slot->format.sampleRate;
    return feed(AudioBuffer({rate, 1}, static_cast<std::size_t>(std::llround(seconds * rate))));
}

std::size_t ScriptedAudio::feed(const AudioBuffer& audio)
{
    auto slot = m_state->capturing();
    if (!slot || audio.channelCount() == 0)
        return 0;
    auto converted = convert(audio, slot->format);
    if (slot->pending.size() != converted.size())
        slot->pending.assign(converted.size(), {});
    std::size_t delivered = 0;
    std::size_t taken = 0;
    const std::size_t available = converted.front().size();
    while (taken < available) {
        const std::size_t count = std::min(available - taken, slot->bufferFrames - slot->pending.front().size());
        for (std::size_t c = 0; c < converted.size(); ++c)
            slot->pending[c].insert(slot->pending[c].end(), converted[c].begin() + static_cast<long>(taken),
                                    converted[c].begin() + static_cast<long>(taken + count));
        taken += count;
        if (slot->pending.front().size() < slot->bufferFrames)
            break;
        auto buffer = std::make_shared<const AudioBuffer>(
            AudioBuffer::fromChannels(slot->format.sampleRate, std::exchange(slot->pending, {})));
        slot->pending.assign(converted.size(), {});
        auto tap = slot->tap;
        (*tap)(buffer);
        ++delivered;
        // The tap may have removed itself, stopped its engine or installed another tap.
        if (m_state->capturing() != slot || slot->tap != tap)
            break;
    }
    return delivered;
}

std::optional<std::size_t> ScriptedAudio::feedWAV(const std::filesystem::path& path)
{
    auto audio = readWAV(path);
    if (!audio)
        return std::nullopt;
    return feed(*audio);
}

bool ScriptedAudio::isCapturing() const
{
    return m_state->capturing() != nullptr;
}

const ScriptedAudio::Record& ScriptedAudio::record() const
{
    return m_state->record;
}

std::optional<AudioBuffer> ScriptedAudio::readWAV(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    int encoding = 0, channels = 0, bits = 0;
    double rate = 0;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = readLE(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + size <= bytes.size()) {
            encoding = static_cast<int>(readLE(bytes, body, 2));
            channels = static_cast<int>(readLE(bytes, body + 2, 2));
            rate = readLE(bytes, body + 4, 4);
            bits = static_cast<int>(readLE(bytes, body + 14, 2));
            if (encoding == 0xFFFE && size >= 26) // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
                encoding = static_cast<int>(readLE(bytes, body + 24, 2));
        } else if (id == "data") {
            const bool pcm16 = encoding == 1 && bits == 16;
            const bool float32 = encoding == 3 && bits == 32;
            if (!(pcm16 || float32) || channels < 1 || rate <= 0)
                return std::nullopt;
            const std::size_t sampleBytes = static_cast<std::size_t>(bits / 8);
            const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(channels);
            // A file cut short keeps the whole frames it has.
            const std::size_t frames = std::min(size, bytes.size() - body) / frameBytes;
            std::vector<std::vector<float>> samples(static_cast<std::size_t>(channels), std::vector<float>(frames));
            for (std::size_t f = 0; f < frames; ++f)
                for (std::size_t c = 0; c < samples.size(); ++c) {
                    const std::size_t offset = body + f * frameBytes + c * sampleBytes;
                    const std::uint32_t raw = readLE(bytes, offset, static_cast<int>(sampleBytes));
                    if (pcm16) {
                        samples[c][f] = static_cast<float>(static_cast<std::int16_t>(raw)) / 32768.0f;
                    } else {
                        float value;
                        std::memcpy(&value, &raw, sizeof value);
                        samples[c][f] = value;
                    }
                }
            return AudioBuffer::fromChannels(rate, std::move(samples));
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

std::unique_ptr<platform::AudioEngine> ScriptedAudio::makeEngine()
{
    auto slot = std::make_shared<Slot>();
    slot->number = m_state->record.enginesMade++;
    m_state->slots.push_back(slot);
    return std::make_unique<ScriptedAudioEngine>(m_state, std::move(slot));
}

std::optional<std::string> ScriptedAudio::defaultInputName()
{
    return m_state->inputName;
}

platform::Authorization ScriptedAudio::microphoneAuthorization()
{
    return m_state->authorization;
}

void ScriptedAudio::requestMicrophoneAccess(std::function<void(bool granted)> answer)
{
    ++m_state->record.accessRequests;
    const bool granted = m_state->accessAnswer;
    platform::mainLoop().post([state = m_state, granted, answer = std::move(answer)] {
        state->authorization = granted ? platform::Authorization::authorized : platform::Authorization::denied;
        if (answer)
            answer(granted);
    });
}

void ScriptedAudio::shutDown()
{
    ++m_state->record.shutDowns;
}

} // namespace orvane::test
