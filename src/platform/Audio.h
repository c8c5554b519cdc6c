#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AudioBuffer.h"
#include "platform/Authorization.h"

namespace orvane::platform {

// An error of the audio or speech layer, in the shape the system logs and reads: a domain, a numeric code
// and a readable description.
struct PlatformError {
    std::string domain;
    long code = 0;
    std::string description;
};

// Captured buffers are shared, not copied: the tap hands the same buffer to the recogniser, the recorder
// and the meter.
using AudioBufferRef = std::shared_ptr<const AudioBuffer>;

// One microphone capture engine: the default input, an optional voice-processing stage, and one input tap.
// Created, configured, started and stopped on the main thread; the tap runs on the engine's own thread.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // Turns the platform's voice processing (echo cancellation, noise suppression) on the input on or off;
    // the error says why it could not be done. Call before inputFormat() and start().
    virtual std::optional<PlatformError> setVoiceProcessingEnabled(bool enabled) = 0;
    virtual bool isVoiceProcessingEnabled() const = 0;
    // The input's current format; a sample rate of 0 or no channels when there is no usable input.
    virtual AudioFormat inputFormat() = 0;
    // Installs the one input tap (replacing an earlier one): buffers of bufferFrames frames converted to
    // format, handed to tap on the engine's thread while the engine runs. A tap that replaces one of the same
    // frame count and format on a running engine continues it: the frames gathered for the old tap's next
    // buffer open the new tap's first, so the audio goes on without a gap or a repeat.
    virtual void installTap(std::size_t bufferFrames, AudioFormat format,
                            std::function<void(const AudioBufferRef&)> tap) = 0;
    // Removes the tap. When it returns the tap is not running and is never called again.
    virtual void removeTap() = 0;
    virtual std::optional<PlatformError> start() = 0;
    // Stops capture; the tap keeps its place for a later start().
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The audio service: engines, the default input's name, microphone access and route changes.
class Audio {
public:
    // Posted on the main loop through platform::notifications() when the audio configuration of the
    // capture changed (another default input, another format).
    static constexpr const char* configurationChanged = "platform.audioConfigurationChanged";

    virtual ~Audio() = default;
    virtual std::unique_ptr<AudioEngine> makeEngine() = 0;
    // The name of the default input device; nullopt when there is none.
    virtual std::optional<std::string> defaultInputName() = 0;
    virtual Authorization microphoneAuthorization() = 0;
    // Asks for microphone access; the answer comes on the main loop.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;
    // As the process ends: gives back what the service set up in the system for its engines (the sound
    // server's echo canceller), whatever engines are left; the server ends or moves a capture still running.
    virtual void shutDown() {}
};

} // namespace orvane::platform
