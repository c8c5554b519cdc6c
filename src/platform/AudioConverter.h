#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"
#include "platform/Result.h"

namespace orvane::platform {

// Converts one stream of float buffers, all of one input format, to 16 kHz mono signed 16-bit samples:
// the channels are mixed down to their mean, resampled at high quality, then scaled by 32768, rounded to
// the nearest integer and clamped to -32768 ... 32767 (a sample that is not a number becomes 0).
//
// The converter keeps its resampling state between calls: a few samples of one buffer come out with the
// next buffer or with flush(). One converter serves one stream on one thread at a time; it has no lock.
class AudioConverter {
public:
    static constexpr double outputSampleRate = 16000;

    virtual ~AudioConverter() = default;

    // The format every buffer handed to convert() must have.
    virtual const AudioFormat& inputFormat() const = 0;

    // Converts one buffer and returns the samples that are ready (possibly none). A buffer of another
    // format, or a resampler error, fails with the reason; that buffer's audio is lost and the stream goes
    // on with the next one.
    virtual Result<std::vector<std::int16_t>> convert(const AudioBuffer& buffer) = 0;

    // Ends the stream and returns the samples still held back. The next convert() starts a new stream.
    virtual Result<std::vector<std::int16_t>> flush() = 0;
};

// A converter from `input`, or nullptr when that format cannot be converted: a sample rate that is not a
// finite number from 1 kHz to 1 MHz (outside that range the resampler stalls or needs unbounded output),
// or fewer than one channel.
std::unique_ptr<AudioConverter> makeAudioConverter(const AudioFormat& input);

} // namespace orvane::platform
