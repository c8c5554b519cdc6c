#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace orvane::platform {

// The shape of a stream of 32-bit float samples.
struct AudioFormat {
    double sampleRate = 0; // frames per second
    int channels = 0;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One buffer of audio: non-interleaved 32-bit float samples (full scale is -1 ... 1), one array per
// channel, every channel holding frameLength() frames. A plain value, copied and moved freely; it belongs
// to whoever holds it, and is safe to read from any thread that does. The capture backend hands these to
// the input tap, 2048 frames each.
class AudioBuffer {
public:
    // No channels and no frames: a buffer without channel data.
    AudioBuffer() = default;

    // format.channels channels of frameLength zero samples each (no channels when format.channels < 1).
    AudioBuffer(AudioFormat format, std::size_t frameLength) : m_format(format), m_frameLength(frameLength)
    {
        m_channels.assign(format.channels > 0 ? static_cast<std::size_t>(format.channels) : 0,
                          std::vector<float>(frameLength, 0.0f));
        m_format.channels = static_cast<int>(m_channels.size());
    }

    // A buffer at sampleRate holding the given channels; its format counts them. Channels longer than the
    // shortest are cut to its length, so every channel has frameLength() frames.
    static AudioBuffer fromChannels(double sampleRate, std::vector<std::vector<float>> channels)
    {
        AudioBuffer buffer;
        buffer.m_format = {sampleRate, static_cast<int>(channels.size())};
        if (!channels.empty()) {
            std::size_t frames = channels.front().size();
            for (const auto& c : channels)
                frames = std::min(frames, c.size());
            for (auto& c : channels)
                c.resize(frames);
            buffer.m_frameLength = frames;
        }
        buffer.m_channels = std::move(channels);
        return buffer;
    }

    const AudioFormat& format() const { return m_format; }
    std::size_t frameLength() const { return m_frameLength; }
    int channelCount() const { return static_cast<int>(m_channels.size()); }

    // The samples of one channel; empty for an index outside 0 ... channelCount() - 1.
    std::span<const float> channel(int index) const
    {
        if (index < 0 || index >= channelCount())
            return {};
        return m_channels[static_cast<std::size_t>(index)];
    }
    std::span<float> channel(int index)
    {
        if (index < 0 || index >= channelCount())
            return {};
        return m_channels[static_cast<std::size_t>(index)];
    }

private:
    AudioFormat m_format;
    std::size_t m_frameLength = 0;
    std::vector<std::vector<float>> m_channels;
};

} // namespace orvane::platform
