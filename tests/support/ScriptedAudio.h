#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace orvane::test {

// A scripted platform::Audio for tests of the capture code. The test sets the input (its format and name),
// scripts failures (start() failing a number of times, voice processing failing), reads the record of what
// the code did (engines made, voice processing asked for, taps installed with their formats, starts, stops,
// tap removals, access requests), and feeds audio into the installed tap: a sine, silence, a WAV file's
// samples or any buffer, converted to the tap's format and cut into buffers of the tap's frame count.
//
// No threads and no clock: everything runs on the test's thread, and the tap is called inside feed...()
// before it returns (so, unlike the real backend, the tap runs on the thread that counts as the main one).
// Audio goes to the newest engine that still exists, is started and has a tap; frames short of a whole
// buffer wait there for the next feed, as with a real stream, and are dropped when its tap is installed
// again (a tap of the same frame count and format on a running engine continues them instead) or removed, or
// the engine stops. Engines may outlive the fake; they keep the script they were made
// with.
class ScriptedAudio final : public platform::Audio {
public:
    struct TapRecord {
        int engine = 0; // the engine's number: 0 for the first one made
        std::size_t bufferFrames = 0;
        platform::AudioFormat format;
    };
    struct Record {
        int enginesMade = 0;
        int enginesDestroyed = 0;
        // The argument of every setVoiceProcessingEnabled() call, in order.
        std::vector<bool> voiceProcessingRequests;
        std::vector<TapRecord> taps;
        int tapsRemoved = 0;
        // Every start() call, the failed ones included.
        int starts = 0;
        int failedStarts = 0;
        int stops = 0;
        int accessRequests = 0;
        int shutDowns = 0;
    };

    ScriptedAudio();
    ~ScriptedAudio() override;

    // The input every engine reports from now on (48 kHz stereo at first; a rate of 8 kHz or less, or no
    // channels, is what the capture code treats as no usable input).
    void setInputFormat(platform::AudioFormat format);
    // The default input's name ("Scripted Microphone" at first; nullopt: no input device).
    void setInputName(std::optional<std::string> name);
    // The next `count` start() calls fail with error (counting on from earlier scripted failures).
    void failStarts(int count, platform::PlatformError error);
    // setVoiceProcessingEnabled(true) fails with error from now on (nullopt: succeeds again).
    void failVoiceProcessing(std::optional<platform::PlatformError> error);
    // microphoneAuthorization() (authorized at first).
    void setMicrophoneAuthorization(platform::Authorization authorization);
    // The answer requestMicrophoneAccess() gives (granted at first). The answer also sets the authorization
    // to authorized or denied, as the system's prompt does.
    void setAccessAnswer(bool granted);

    // Posts Audio::configurationChanged on the main loop as the real backend does after a route change.
    void postConfigurationChanged();

    // Feeds audio to the capturing engine's tap and returns the number of buffers handed to it; 0 and nothing
    // fed when no engine captures. A sine keeps its phase from one feed to the next.
    std::size_t feedSine(double frequency, float amplitude, double seconds);
    std::size_t feedSilence(double seconds);
    // Any audio: channels mixed down to their mean for a one-channel tap, taken in turn otherwise; another
    // sample rate than the tap's is resampled linearly.
    std::size_t feed(const platform::AudioBuffer& audio);
    // A WAV file's samples (see readWAV); nullopt when the file cannot be read.
    std::optional<std::size_t> feedWAV(const std::filesystem::path& path);

    // Whether an engine exists that is started and has a tap.
    bool isCapturing() const;
    const Record& record() const;

    // A RIFF/WAVE file of 16-bit integer or 32-bit float samples, at its own rate and channel count; nullopt
    // for another kind of file or one cut short before its first sample.
    static std::optional<platform::AudioBuffer> readWAV(const std::filesystem::path& path);

    std::unique_ptr<platform::AudioEngine> makeEngine() override;
    std::optional<std::string> defaultInputName() override;
    platform::Authorization microphoneAuthorization() override;
    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override;
    // Only counted: the engines go on as they were.
    void shutDown() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace orvane::test
