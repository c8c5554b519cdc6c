// Audio capture of the dictation controller: the engine starts with their retries, the input tap, the
// route change and the auto-stop.
#include <algorithm>

#include "dictation/DictationController.h"

#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

constexpr std::size_t kTapFrames = 2048;
// Audio the capture may lag behind the clock (the stream's latency and a late wake-up of the audio thread
// included) before it counts as lost, and how long the lag must last: a late delivery catches up sooner.
constexpr double kLostAudioSeconds = 0.25;
constexpr double kLostAudioLasting = 1.0;
// The sound card's clock and the system's drift apart (about 100 ppm: 0.25 s in 40 minutes). Once the count
// has kept up for this long it starts again, so that only audio lost within one stretch adds up.
constexpr double kCaptureClockStretch = 60.0;

void raise(std::atomic<float>& peak, float level)
{
    float seen = peak.load();
    while (seen < level && !peak.compare_exchange_weak(seen, level)) {
    }
}

std::string inputName()
{
    return platform::audio().defaultInputName().value_or("Unknown input");
}

} // namespace

std::optional<platform::AudioFormat> DictationController::tapFormat(const platform::AudioFormat& input)
{
    if (!(input.sampleRate > 8000) || input.channels < 1)
        return std::nullopt;
    return platform::AudioFormat{input.sampleRate, 1};
}

std::optional<platform::AudioFormat> DictationController::prepareInput(platform::AudioEngine& engine)
{
    // Said once for as long as the reason stays the same: the monitor and every capture ask again.
    if (auto error = engine.setVoiceProcessingEnabled(true)) {
        const std::string reason = describe(error);
        if (std::exchange(m_voiceProcessingFailure, reason) != reason)
            Log::write("voice processing unavailable: " + reason);
    } else {
        m_voiceProcessingFailure.clear();
    }
    return tapFormat(engine.inputFormat());
}

void DictationController::prepareVoiceProcessing()
{
    // Left to the first capture, the canceller would start in the middle of the first dictation's speech.
    auto& audio = platform::audio();
    if (audio.microphoneAuthorization() != platform::Authorization::authorized)
        return;
    auto engine = audio.makeEngine();
    prepareInput(*engine);
}

void DictationController::logCaptureInput(platform::AudioEngine& engine, int attempt)
{
    const auto format = engine.inputFormat();
    const std::string name = inputName();
    const bool voiceProcessing = engine.isVoiceProcessingEnabled();
    Log::write("capture input=" + name + " rate=" + std::to_string(static_cast<long long>(format.sampleRate)) +
               " ch=" + std::to_string(format.channels) + " voiceProcessing=" + (voiceProcessing ? "true" : "false") +
               " attempt=" + std::to_string(attempt));
    Diagnostics::event("capture.input", {{"device", name},
                                         {"rate", static_cast<long long>(format.sampleRate)},
                                         {"voice_processing", voiceProcessing},
                                         {"attempt", attempt}});
}

void DictationController::stopEngine()
{
    if (!m_engine)
        return;
    m_engine->removeTap();
    m_engine->stop();
    m_engine.reset();
}

void DictationController::startCapture(std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer,
                                       int attempt)
{
    auto engine = captureEngine();
    const auto format = prepareInput(*engine);
    logCaptureInput(*engine, attempt);
    if (!format) {
        endHandOver(true);
        if (attempt > 2)
            abort(gen, "Microphone unavailable");
        else
            retryCapture(gen, recognizer, attempt);
        return;
    }
    stopEngine();
    m_engine = std::move(engine);
    installTap(*format);
    startSegment(gen, recognizer);
    // The pre-roll of a hands-free onset goes to the first recognition segment of the capture it started.
    flushPreroll(*format);
    if (auto error = m_engine->start()) {
        const std::string text = describe(error);
        Log::write("engine start failed attempt=" + std::to_string(attempt) + ": " + text);
        Diagnostics::event("engine.start_failed", {{"error", text}, {"attempt", attempt}});
        m_engine->removeTap();
        if (attempt < 3)
            retryCapture(gen, recognizer, attempt);
        else
            abort(gen, "Microphone unavailable");
        return;
    }
    captureStarted(gen);
}

void DictationController::retryCapture(std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer,
                                       int attempt)
{
    platform::mainLoop().postAfter(retryDelay, [weak = weak(), gen, recognizer, attempt] {
        auto self = weak.lock();
        if (self && self->m_generation == gen && self->state() == State::idle && self->m_wantsRecording)
            self->startCapture(gen, recognizer, attempt + 1);
    });
}

void DictationController::startServerCapture(std::int64_t gen, const LocalServer::Endpoint& endpoint, int attempt)
{
    auto engine = captureEngine();
    const auto format = prepareInput(*engine);
    logCaptureInput(*engine, attempt);
    if (!format) {
        endHandOver(true);
        if (attempt > 2) {
            abort(gen, "Microphone unavailable");
            return;
        }
        platform::mainLoop().postAfter(retryDelay, [weak = weak(), gen, endpoint, attempt] {
            auto self = weak.lock();
            if (self && self->m_generation == gen && self->state() == State::idle && self->m_wantsRecording)
                self->startServerCapture(gen, endpoint, attempt + 1);
        });
        return;
    }
    std::shared_ptr<WAVRecorder> recorder = WAVRecorder::create(*format);
    if (!recorder) {
        endHandOver(false);
        abort(gen, "Could not open a recording");
        return;
    }
    m_recorder = std::move(recorder);
    stopEngine();
    m_engine = std::move(engine);
    installTap(*format);
    flushPreroll(*format);
    if (auto error = m_engine->start()) {
        Log::write("server capture start failed: " + describe(error));
        m_engine->removeTap();
        abort(gen, "Microphone unavailable");
        return;
    }
    captureStarted(gen);
}

void DictationController::captureStarted(std::int64_t gen)
{
    m_startedAt = now();
    m_reportedLoss = false;
    setState(State::listening);
    DictationActivity::setInFlight(true);
    m_hud->show("Listening", std::nullopt);
    observeConfigChanges(gen);
    armAutoStop();
    // A key let go while capture was still starting ends the dictation now that it is up.
    if (std::exchange(m_endWhenCaptureStarts, false))
        endRecording();
}

void DictationController::installTap(const platform::AudioFormat& format)
{
    // The new tap replaces the one installed, without a gap between them: on a handed monitor the capture
    // tap continues the monitor tap's stream.
    m_shared->captureRate = format.sampleRate;
    m_shared->capturedFrames = 0;
    m_captureClock.reset();
    m_shortSince.reset();
    if (m_utterance)
        m_utterance->sampleRate = format.sampleRate;
    m_analyzer = std::make_shared<SpectrumAnalyzer>(format.sampleRate);

    // The tap runs on the audio thread: it holds what it touches (the box, the recorder, its analyser, the
    // shared counters) and reaches the controller only by posting to the main loop.
    m_engine->installTap(kTapFrames, format,
                         [shared = m_shared, box = m_requestBox, recorder = m_recorder, analyzer = m_analyzer,
                          weak = weak()](const platform::AudioBufferRef& buffer) {
                             bool held = false;
                             {
                                 // Until the pre-roll is fed, the capture's own buffers queue up behind it.
                                 std::lock_guard lock(shared->monitorLock);
                                 if (shared->handingOver) {
                                     shared->preroll.push_back(buffer);
                                     held = true;
                                 }
                             }
                             if (recorder && shared->alive && !held)
                                 recorder->append(*buffer);
                             if (!held)
                                 box->append(buffer);
                             shared->capturedFrames.fetch_add(static_cast<std::int64_t>(buffer->frameLength()));
                             if (!shared->alive)
                                 return;
                             auto bands = analyzer->bands(*buffer);
                             if (bands.empty())
                                 return;
                             const float level = analyzer->lastRMS;
                             raise(shared->capturePeakRMS, level);
                             if (level >= speechLevel)
                                 shared->voicedBuffers.fetch_add(1);
                             trackSilence(*shared, weak, level);
                             const auto frames = static_cast<std::int64_t>(buffer->frameLength());
                             platform::mainLoop().post([weak, level, frames, bands = std::move(bands)]() mutable {
                                 if (auto self = weak.lock())
                                     self->accountBuffer(level, frames, std::move(bands));
                             });
                         });
}

void DictationController::accountBuffer(float level, std::int64_t frames, std::vector<float> bands)
{
    if (m_utterance)
        m_utterance->audio(level, frames);
    checkCaptureClock();
    const double t = now();
    if (t - m_lastLevelPush > levelPushInterval) {
        m_lastLevelPush = t;
        m_hud->updateSpectrum(bands);
    }
}

void DictationController::checkCaptureClock()
{
    if (state() != State::listening)
        return;
    // Read on this thread, not carried by the post: the count is current however late the post runs.
    const std::int64_t frames = m_shared->capturedFrames.load();
    const double t = now();
    if (!m_captureClock) {
        m_captureClock = CaptureClock{t, frames};
        return;
    }
    const double rate = std::max(m_shared->captureRate.load(), 8000.0);
    const double elapsed = t - m_captureClock->at;
    const double missing = elapsed - static_cast<double>(frames - m_captureClock->frames) / rate;
    if (missing <= kLostAudioSeconds) {
        m_shortSince.reset();
        if (elapsed >= kCaptureClockStretch)
            m_captureClock = CaptureClock{t, frames};
        return;
    }
    if (!m_shortSince)
        m_shortSince = t;
    if (t - *m_shortSince < kLostAudioLasting || std::exchange(m_reportedLoss, true))
        return;
    const auto ms = static_cast<long long>(missing * 1000.0);
    const double captured = m_startedAt ? t - *m_startedAt : elapsed;
    Log::write("capture lost audio: " + std::to_string(ms) + " ms missing after " +
               std::to_string(static_cast<long long>(captured * 1000.0)) + " ms of capture");
    Diagnostics::event("capture.lost_audio", {{"missing_ms", ms}});
}

void DictationController::observeConfigChanges(std::int64_t gen)
{
    removeConfigObserver();
    m_configObserver = platform::notifications().observe(platform::Audio::configurationChanged, [weak = weak(), gen] {
        if (auto self = weak.lock())
            self->handleConfigChange(gen);
    });
}

void DictationController::removeConfigObserver()
{
    m_configObserver.reset();
}

void DictationController::handleConfigChange(std::int64_t gen)
{
    if (state() != State::listening || m_generation != gen || !m_engine)
        return;
    const auto format = m_engine->inputFormat();
    const std::string name = inputName();
    Log::write("audio route changed input=" + name + " rate=" +
               std::to_string(static_cast<long long>(format.sampleRate)) + " ch=" + std::to_string(format.channels));
    Diagnostics::event("capture.route_change", {{"device", name}, {"rate", static_cast<long long>(format.sampleRate)}});
    const auto tap = tapFormat(format);
    if (!tap)
        return;
    installTap(*tap);
    if (!m_engine->isRunning())
        m_engine->start();
}

void DictationController::armAutoStop()
{
    if (m_maxDurationTimer)
        m_maxDurationTimer->invalidate();
    m_maxDurationTimer.reset();
    const std::int64_t minutes = Prefs::autoStopMinutes();
    if (minutes < 1)
        return;
    m_maxDurationTimer = platform::mainLoop().startTimer(static_cast<double>(minutes) * 60.0, [weak = weak()] {
        auto self = weak.lock();
        if (!self || self->state() != State::listening)
            return;
        Log::write("auto-stop: " + std::to_string(Prefs::autoStopMinutes()) + " minutes reached");
        self->endRecording();
    });
}

} // namespace orvane
