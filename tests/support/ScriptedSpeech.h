#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Speech.h"

namespace orvane::test {

// A request made through a scripted recogniser: it keeps what was appended and whether the audio ended.
// append() may come from any thread (the capture tap's included); the rest is read by the test.
class ScriptedRequest final : public platform::RecognitionRequest {
public:
    explicit ScriptedRequest(std::string locale) : m_locale(std::move(locale)) {}

    void append(const platform::AudioBufferRef& buffer) override;
    void endAudio() override;

    const std::string& locale() const { return m_locale; }
    // The buffers appended before endAudio(), in order, and their frames in all.
    std::vector<platform::AudioBufferRef> buffers() const;
    std::size_t frames() const;
    bool ended() const;
    int endAudioCalls() const;
    // Buffers appended after endAudio(): ignored, as every recogniser does.
    std::size_t appendsAfterEnd() const;

private:
    const std::string m_locale;
    mutable std::mutex m_mutex;
    std::vector<platform::AudioBufferRef> m_buffers;
    int m_endAudioCalls = 0;
    std::size_t m_appendsAfterEnd = 0;
};

// A task started on a scripted recogniser. The test plays the recogniser: partial(), final() and fail()
// call the task's callback at once, on the test's thread (the real recogniser calls from a thread of its
// own; either way the callback has to hop to the main loop). A cancelled task's callback is never called:
// the drivers then do nothing and return false.
class ScriptedTask final : public platform::RecognitionTask {
public:
    ScriptedTask(std::shared_ptr<platform::RecognitionRequest> request, std::string locale,
                 platform::SpeechRecognizer::Callback callback);

    void cancel() override;

    // The request the task was started with, and the same as a scripted request (nullptr for a foreign one).
    const std::shared_ptr<platform::RecognitionRequest>& request() const { return m_request; }
    ScriptedRequest* scriptedRequest() const { return dynamic_cast<ScriptedRequest*>(m_request.get()); }
    const std::string& locale() const { return m_locale; }
    bool cancelled() const;
    int cancelCalls() const;
    // Calls of the callback made so far.
    int callbacks() const;

    // A result that is not final, a final result, an error without a result, or any pair.
    bool partial(const std::string& text);
    bool final(const std::string& text);
    bool fail(platform::PlatformError error);
    bool respond(std::optional<platform::RecognitionResult> result, std::optional<platform::PlatformError> error);

private:
    const std::shared_ptr<platform::RecognitionRequest> m_request;
    const std::string m_locale;
    mutable std::mutex m_mutex;
    platform::SpeechRecognizer::Callback m_callback;
    int m_cancelCalls = 0;
    int m_callbacks = 0;
};

// A platform::Speech for tests of the dictation controller. Control surface: which locales exist and which
// of them recognise on the device ("en-US", on the device, by default), the authorization status and the
// answer that requestAuthorization() gives (both authorized by default). Record: every locale asked for,
// every authorization request, every request made with its audio, every task with its cancel() calls.
//
// requestAuthorization() posts its answer on the installed main loop (the test's ManualMainLoop): when it
// runs, the status becomes the answer and the answer is handed over. Nothing here starts a thread, sleeps
// or calls back on its own.
class ScriptedSpeech final : public platform::Speech {
public:
    ScriptedSpeech();

    // The supported locales, each recognising on the device; replaces the earlier list.
    void setLocales(std::vector<std::string> locales);
    // Whether a supported locale recognises on the device.
    void setOnDevice(const std::string& locale, bool onDevice);
    void setAuthorization(platform::Authorization status);
    void setAuthorizationAnswer(platform::Authorization answer);

    std::vector<std::string> recognizerLookups() const;
    int authorizationRequests() const;
    std::size_t requestCount() const;
    std::size_t taskCount() const;
    // The i-th request or task made (in the order made); i must be below the count.
    ScriptedRequest& request(std::size_t i) const;
    ScriptedTask& task(std::size_t i) const;
    ScriptedTask& lastTask() const;

    std::shared_ptr<platform::SpeechRecognizer> recognizer(const std::string& localeIdentifier) override;
    std::vector<std::string> supportedLocales() override;
    platform::Authorization authorizationStatus() override;
    void requestAuthorization(std::function<void(platform::Authorization)> answer) override;

    // What the recognisers share with the fake (public for them; tests use the members above).
    struct Record {
        mutable std::mutex mutex;
        std::vector<std::string> locales;
        std::map<std::string, bool> onDevice;
        platform::Authorization status = platform::Authorization::authorized;
        platform::Authorization answer = platform::Authorization::authorized;
        std::vector<std::string> lookups;
        int authorizationRequests = 0;
        std::vector<std::shared_ptr<ScriptedRequest>> requests;
        std::vector<std::shared_ptr<ScriptedTask>> tasks;
    };

private:
    std::shared_ptr<Record> m_record;
};

} // namespace orvane::test
