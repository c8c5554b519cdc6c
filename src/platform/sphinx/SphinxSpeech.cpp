#include "platform/sphinx/SphinxPlatform.h"

#include "platform/sphinx/SphinxEngine.h"

#include "platform/Platform.h"

namespace orvane::platform {

namespace {

constexpr const char* kLocale = "en-US";

// The request's audio goes straight into its stream; nothing here decodes.
class SphinxRequest final : public RecognitionRequest {
public:
    explicit SphinxRequest(SphinxEngine& engine) : m_engine(engine), m_stream(engine.makeStream()) {}
    // A request nobody can feed any more has heard all its audio: a task still running on it finishes
    // with what it got instead of holding a decoder for ever.
    ~SphinxRequest() override { m_engine.endAudio(*m_stream); }

    void append(const AudioBufferRef& buffer) override { m_engine.append(*m_stream, buffer); }
    void endAudio() override { m_engine.endAudio(*m_stream); }

    const std::shared_ptr<SphinxEngine::Stream>& stream() const { return m_stream; }

private:
    SphinxEngine& m_engine;
    std::shared_ptr<SphinxEngine::Stream> m_stream;
};

class SphinxTask final : public RecognitionTask {
public:
    SphinxTask(SphinxEngine& engine, std::shared_ptr<SphinxEngine::Stream> stream)
        : m_engine(engine), m_stream(std::move(stream))
    {}
    // Dropping the handle does not cancel: the recognition goes on and reports, as the caller asked.
    void cancel() override { m_engine.cancel(*m_stream); }

private:
    SphinxEngine& m_engine;
    std::shared_ptr<SphinxEngine::Stream> m_stream;
};

class SphinxRecognizer final : public SpeechRecognizer {
public:
    explicit SphinxRecognizer(SphinxEngine& engine) : m_engine(engine) {}

    std::string localeIdentifier() const override { return kLocale; }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<RecognitionRequest> makeRequest() override { return std::make_shared<SphinxRequest>(m_engine); }

    std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest> request, Callback callback) override
    {
        auto* own = dynamic_cast<SphinxRequest*>(request.get());
        std::shared_ptr<SphinxEngine::Stream> stream = own ? own->stream() : nullptr;
        if (!stream || !m_engine.start(stream, callback)) {
            // Not a request of this recogniser, or one already being recognised: the task reports the error
            // from the worker, like any other outcome.
            stream = m_engine.makeStream();
            m_engine.startFailed(stream, std::move(callback),
                                 PlatformError{"Speech", SphinxEngine::recognitionFailed,
                                               "The request is not this recognizer's or is already recognized"});
        }
        return std::make_shared<SphinxTask>(m_engine, std::move(stream));
    }

private:
    SphinxEngine& m_engine;
};

// Linux has no permission model for speech recognition: it is always authorized.
// The model (about 90 MB in memory) is loaded when a recogniser is asked for, at the start of an on-device
// dictation: the worker loads it while the capture starts, and the audio waits for it in the stream, so
// nothing said is lost. A process that never dictates on the device never loads it, and one that stopped
// dictating gives it back after a while (see SphinxEngine).
class SphinxSpeech final : public Speech {
public:
    std::shared_ptr<SpeechRecognizer> recognizer(const std::string& localeIdentifier) override
    {
        if (!SphinxEngine::modelInstalled() || (localeIdentifier != kLocale && localeIdentifier != "en_US"))
            return nullptr;
        SphinxEngine& engine = SphinxEngine::shared();
        engine.prepare();
        return std::make_shared<SphinxRecognizer>(engine);
    }

    // Answered from the model's files: the model itself is not loaded.
    bool supportsOnDeviceRecognition(const std::string& localeIdentifier) override
    {
        return SphinxEngine::modelInstalled() && (localeIdentifier == kLocale || localeIdentifier == "en_US");
    }

    std::vector<std::string> supportedLocales() override
    {
        if (!SphinxEngine::modelInstalled())
            return {};
        return {kLocale};
    }

    Authorization authorizationStatus() override { return Authorization::authorized; }

    void requestAuthorization(std::function<void(Authorization)> answer) override
    {
        mainLoop().post([answer = std::move(answer)] { answer(Authorization::authorized); });
    }
};

} // namespace

std::shared_ptr<Speech> makeSphinxSpeech()
{
    return std::make_shared<SphinxSpeech>();
}

} // namespace orvane::platform
