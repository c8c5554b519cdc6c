#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace orvane::platform {

// Error codes of recognition that the system reads (PlatformError::code, domain "Speech").
namespace SpeechErrorCode {
inline constexpr long noSpeech = 203;          // no speech was heard
inline constexpr long noSpeechDetected = 1101; // the same, reported by the on-device engine
inline constexpr long onDeviceOff = 1107;      // on-device recognition is switched off
inline constexpr long modelLoading = 1110;     // the model is not loaded yet
inline constexpr long cancelled = 301;         // the task was cancelled
} // namespace SpeechErrorCode

// The audio of one recognition: fed buffer by buffer from any thread (the capture tap's included), then
// ended. Buffers appended after endAudio() are ignored.
class RecognitionRequest {
public:
    virtual ~RecognitionRequest() = default;
    virtual void append(const AudioBufferRef& buffer) = 0;
    virtual void endAudio() = 0;
};

struct RecognitionResult {
    std::string text; // the best transcription so far
    bool isFinal = false;
};

// A running recognition. After cancel() returns, its callback is never called again.
class RecognitionTask {
public:
    virtual ~RecognitionTask() = default;
    virtual void cancel() = 0;
};

// A recogniser for one locale. Recognition runs on a thread of the recogniser's own (never the caller's,
// never the audio thread); the callback runs there too and must hop to the main loop itself.
class SpeechRecognizer {
public:
    using Callback = std::function<void(std::optional<RecognitionResult>, std::optional<PlatformError>)>;

    virtual ~SpeechRecognizer() = default;
    virtual std::string localeIdentifier() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    // A request for dictation that reports partial results and runs on the device.
    virtual std::shared_ptr<RecognitionRequest> makeRequest() = 0;
    // Recognises the request's audio: partial results as they change, then one final result after
    // endAudio() (or an error). Every call of the callback carries a result, an error, or both.
    virtual std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest> request,
                                                       Callback callback) = 0;
};

class Speech {
public:
    virtual ~Speech() = default;
    // A recogniser for the locale ("en-US"); nullptr when the locale is not supported.
    virtual std::shared_ptr<SpeechRecognizer> recognizer(const std::string& localeIdentifier) = 0;
    virtual std::vector<std::string> supportedLocales() = 0;
    // Whether the locale has a recogniser that runs on the device. Unlike asking for a recogniser, the
    // answer prepares nothing (a backend whose recogniser loads a model when it is made overrides this).
    virtual bool supportsOnDeviceRecognition(const std::string& localeIdentifier)
    {
        const auto found = recognizer(localeIdentifier);
        return found && found->supportsOnDeviceRecognition();
    }
    virtual Authorization authorizationStatus() = 0;
    // Asks for speech-recognition access; the answer comes on the main loop.
    virtual void requestAuthorization(std::function<void(Authorization)> answer) = 0;
};

} // namespace orvane::platform
