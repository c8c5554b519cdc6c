#include "dictation/DictationController.h"

#include <cmath>

#include "dictation/Dictionary.h"
#include "dictation/TextPipeline.h"
#include "foundations/KeyBinding.h"
#include "foundations/KeyNames.h"
#include "foundations/KeyRecording.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "foundations/Trigger.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane {

namespace {

bool g_inFlight = false;

} // namespace

bool DictationActivity::inFlight()
{
    return g_inFlight;
}
void DictationActivity::setInFlight(bool inFlight)
{
    g_inFlight = inFlight;
}

std::string_view caseName(DictationController::State state)
{
    switch (state) {
    case DictationController::State::idle:
        return "idle";
    case DictationController::State::listening:
        return "listening";
    case DictationController::State::transcribing:
        return "transcribing";
    }
    return "idle";
}

DictationController::Collaborators DictationController::defaultCollaborators()
{
    Collaborators c;
    c.accessibilityTrusted = [] {
        return !platform::services().accessibility || platform::accessibility().isTrusted();
    };
    c.isServerRunning = LocalServer::isRunning;
    c.isServerInstalled = LocalServer::isServerInstalled;
    c.startServer = LocalServer::startServer;
    c.rewrite = [](const std::string& text, const LocalServer::Endpoint& endpoint, double timeout,
                   std::function<void(LocalServer::TextResult)> completion) {
        LocalServer::rewrite(text, endpoint, timeout, std::move(completion));
    };
    c.upload = [](std::string audio, const LocalServer::Endpoint& endpoint, const std::string& language,
                  const std::string& prompt, std::function<void(Result<std::string, LocalServer::ServerError>)> done) {
        LocalServer::tryNext(std::move(audio), endpoint, language, prompt, LocalServer::transcriptionAttempts(),
                             std::move(done));
    };
    // The feedback window belongs to the feedback reporting; the shell connects it.
    c.showFeedback = [](const std::optional<std::string>&) { Log::write("feedback window is not available"); };
    return c;
}

std::shared_ptr<DictationController> DictationController::create(std::unique_ptr<HUDSurface> hud,
                                                                 Collaborators collaborators)
{
    return std::shared_ptr<DictationController>(new DictationController(std::move(hud), std::move(collaborators)));
}

DictationController::DictationController(std::unique_ptr<HUDSurface> hud, Collaborators collaborators)
    : m_hud(std::move(hud)), m_collaborators(std::move(collaborators))
{}

DictationController::~DictationController()
{
    m_shared->alive = false;
    if (m_engine)
        m_engine->removeTap();
    if (m_monitor)
        m_monitor->removeTap();
    if (m_task)
        m_task->cancel();
    // A recording that no upload took goes with the controller.
    if (m_recorder)
        if (auto file = m_recorder->finish()) {
            std::error_code ec;
            std::filesystem::remove(*file, ec);
        }
}

double DictationController::now() const
{
    return platform::clock().now();
}

void DictationController::start()
{
    m_standingAside = KeyRecording::active();
    m_recordingObserver = platform::notifications().observe(KeyRecording::changed, [weak = weak()] {
        if (auto self = weak.lock())
            self->keyRecordingChanged();
    });
    ensureHotkeyInstalled();
    applyTriggerMode();
    if (!m_monitor)
        prepareVoiceProcessing();
    m_triggerObserver = platform::notifications().observe(TriggerStore::changed, [weak = weak()] {
        if (auto self = weak.lock()) {
            self->applyTriggerMode();
            self->updateSwallowable();
        }
    });
}

void DictationController::beginRecording()
{
    if (state() != State::idle)
        return;
    // A text still held behind the discard question is delivered before anything else happens: a new
    // dictation begun by a path that does not answer the question (the feedback key, a hands-free onset, a
    // test utterance) never loses what the user said before.
    if (m_pendingInsert) {
        Log::write("a new dictation begins; inserting the held text first");
        flushPendingInsert();
    }
    // Likewise the answer of a server dictation superseded while its question was open goes out when it
    // comes. It waits behind the question only when no dictation has begun since: then nothing else is held.
    for (auto& [gen, settlement] : m_supersededUploads)
        settlement.held = false;
    if (!m_collaborators.accessibilityTrusted()) {
        flash("Grant Accessibility to Orvane");
        return;
    }
    auto& audio = platform::audio();
    if (audio.microphoneAuthorization() != platform::Authorization::authorized) {
        if (audio.microphoneAuthorization() == platform::Authorization::notDetermined)
            audio.requestMicrophoneAccess([](bool) {});
        flash("Grant Microphone to Orvane");
        return;
    }

    // Only the transcription server's id selects the server path; every other stored value is the
    // on-device recogniser (the rewrite server transcribes nothing).
    const std::string engineId = Prefs::dictationEngine();
    std::optional<LocalServer::Endpoint> endpoint;
    if (engineId == LocalServer::transcription().id)
        endpoint = LocalServer::endpoint(engineId);

    std::shared_ptr<platform::SpeechRecognizer> recognizer;
    if (!endpoint) {
        auto& speech = platform::speech();
        if (speech.authorizationStatus() != platform::Authorization::authorized) {
            speech.requestAuthorization([](platform::Authorization) {});
            flash("Grant Speech Recognition to Orvane");
            return;
        }
        recognizer = speech.recognizer(Prefs::language());
        if (!recognizer || !recognizer->supportsOnDeviceRecognition()) {
            flash("No on-device model for this language");
            return;
        }
    } else if (!m_collaborators.isServerRunning(engineId, 5.0)) {
        flash("Starting the local server…");
        m_beginWhenServerStarts = true;
        // One start at a time: a press while the server is starting only repeats the flash.
        if (m_serverStartInFlight)
            return;
        m_serverStartInFlight = true;
        m_collaborators.startServer(25.0, "mlx-community/whisper-large-v3-turbo", [weak = weak()](bool ok) {
            platform::mainLoop().post([weak, ok] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->m_serverStartInFlight = false;
                const bool begin = std::exchange(self->m_beginWhenServerStarts, false);
                const auto test = std::exchange(self->m_testAfterServerStart, std::nullopt);
                if (self->state() != State::idle)
                    return;
                self->m_hud->hide();
                if (!ok) {
                    if (!self->m_collaborators.isServerInstalled())
                        self->flash("Run ./tools/setup-asr.sh once");
                    else
                        self->flash("Local server did not start — see asr-server.log");
                    return;
                }
                if (!begin) {
                    Log::write("local server is up; the trigger was let go meanwhile, nothing is recorded");
                    return;
                }
                self->beginRecording();
                if (test && (self->state() == State::listening || self->m_wantsRecording))
                    self->armTestEnd(*test);
            });
        });
        return;
    }

    auto& workspace = platform::workspace();
    m_targetApp = workspace.frontApplication();
    if (m_targetApp && m_targetApp->identifier == workspace.bundleIdentifier())
        m_targetApp.reset();
    m_focusAnchor = FocusAnchor::capture(m_targetApp);

    m_wantsRecording = true;
    m_endWhenCaptureStarts = false;
    setCancelArmed(false);
    if (m_cancelArmTimer)
        m_cancelArmTimer->invalidate();
    m_cancelArmTimer.reset();
    const std::int64_t gen = ++m_generation;
    // A new dictation starts from zero: no counter and no buffer of an earlier capture carries over.
    m_shared->capturePeakRMS = 0;
    m_shared->voicedBuffers = 0;
    m_shared->automatic = Prefs::triggerMode() == TriggerMode::automatic;
    m_shared->silenceRun = 0;
    {
        std::lock_guard lock(m_shared->monitorLock);
        m_shared->speechRun = 0;
    }
    m_requestBox->clearPending();
    m_longestPartial.clear();
    m_bestHypothesis.clear();
    m_committedText.clear();
    m_segmentRestarts = 0;

    m_utterance = std::make_unique<Diagnostics::Utterance>();
    m_utterance->sampleRate = m_engine ? m_engine->inputFormat().sampleRate : 48000.0;
    Diagnostics::event(
        "utterance.begin",
        {{"language", endpoint ? std::string("local-server") : recognizer->localeIdentifier()}, {"gen", gen}});

    m_serverEndpoint = endpoint;
    m_engineId = endpoint ? endpoint->id : "apple-on-device";
    if (endpoint)
        startServerCapture(gen, *endpoint, 1);
    else
        startCapture(gen, recognizer, 1);
}

void DictationController::supersede()
{
    if (state() != State::transcribing)
        return;
    Log::write("trigger pressed while transcribing; committing the pending utterance");
    commit(m_bestHypothesis, m_generation, "superseded", std::nullopt);
}

void DictationController::endWhenReady()
{
    if (state() == State::listening) {
        endRecording();
    } else if (state() == State::idle && m_wantsRecording) {
        m_endWhenCaptureStarts = true;
    } else if (state() == State::idle && m_beginWhenServerStarts) {
        m_beginWhenServerStarts = false;
        m_testAfterServerStart.reset();
    }
}

void DictationController::commit(const std::string& text, std::int64_t gen, const std::string& reason,
                                 const std::optional<platform::PlatformError>& error)
{
    if (gen != m_generation)
        return;
    m_generation = gen + 1;
    const bool wasArmed = m_cancelArmed;

    for (auto* timer : {&m_maxDurationTimer, &m_rolloverTimer}) {
        if (*timer)
            (*timer)->invalidate();
        timer->reset();
    }
    removeConfigObserver();
    if (m_task)
        m_task->cancel();
    dropRecognition();
    stopEngine();
    m_analyzer.reset();
    m_request.reset();
    m_task.reset();

    const double t = now();
    const double seconds = m_startedAt ? t - *m_startedAt : 0;
    const double latency = m_transcribeStartedAt ? std::max(0.0, t - *m_transcribeStartedAt) : 0;
    m_startedAt.reset();
    m_transcribeStartedAt.reset();

    // The purpose belongs to this dictation alone, whether or not it delivers anything: the next one inserts.
    const Purpose p = std::exchange(m_purpose, Purpose::insert);

    setState(State::idle);
    DictationActivity::setInFlight(false);
    m_hud->hide();

    const std::string resolved = TranscriptResolver::resolve(platform::Text::trim(text), m_bestHypothesis);
    if (m_utterance) {
        m_utterance->finish(reason, resolved, seconds,
                            error ? std::optional<std::string>(describe(error)) : std::nullopt);
        Diagnostics::event("utterance.end", {{"id", m_utterance->id}, {"reason", reason}});
        m_utterance.reset();
    }

    m_longestPartial.clear();
    m_bestHypothesis.clear();
    m_committedText.clear();
    m_segmentRestarts = 0;
    m_wantsRecording = false;
    setCancelArmed(false);
    if (m_cancelArmTimer)
        m_cancelArmTimer->invalidate();
    m_cancelArmTimer.reset();
    // Pre-roll that no capture took is never left for a later one.
    endHandOver(false);
    // A hands-free dictation stopped the monitor; it listens again now that nothing is captured.
    resumeMonitor();

    // Everything the text needs on its way out is this dictation's, the target and anchor included: a
    // later dictation may take the fields before a held or superseded text goes out.
    Settlement settlement{p,
                          seconds,
                          latency,
                          m_engineId,
                          std::exchange(m_resumePrefix, std::string()),
                          wasArmed,
                          std::exchange(m_targetApp, std::nullopt),
                          std::exchange(m_focusAnchor, std::nullopt)};
    const std::int64_t voiced = m_shared->voicedBuffers.load();
    if (voiced < 2) {
        Log::write("utterance discarded: voiced buffers " + std::to_string(voiced) + ", peak rms " +
                   platform::Text::shortestDecimal(m_shared->capturePeakRMS.load()) + " (reason=" + reason + ")");
        deliverPrefix(settlement);
        return;
    }
    // A server dictation superseded while its upload runs keeps its words: the answer is settled when it
    // comes, as this commit would have settled it.
    if (reason == "superseded" && m_uploadGeneration == gen) {
        settlement.seconds = m_uploadSeconds;
        m_supersededUploads[gen] = std::move(settlement);
        return;
    }
    if (resolved.empty()) {
        Log::write("utterance ended empty reason=" + reason + " error=" + describe(error));
        if (!settlement.prefix.empty())
            deliverPrefix(settlement);
        else if (reason == "error")
            flash("Dictation failed — " + shortReason(error));
        return;
    }
    settle(resolved, std::move(settlement));
}

void DictationController::settle(const std::string& resolved, Settlement settlement)
{
    const std::string cleaned = TextPipeline::process(resolved, TextPipeline::optionsFromPreferences());
    std::string final = cleaned;
    if (!settlement.prefix.empty()) {
        final = joinContinued(settlement.prefix, cleaned);
        if (cleaned.empty())
            Log::write("continued recording heard nothing new; inserting the held text");
    }
    if (final.empty()) {
        Log::write("utterance produced no text after cleanup; nothing inserted");
        return;
    }

    Delivery delivery{final, settlement.seconds, settlement.latency, settlement.purpose, settlement.engine};
    if (!settlement.held) {
        deliver(delivery, settlement.target, settlement.anchor);
        return;
    }
    holdDelivery(
        [weak = weak(), delivery, target = settlement.target, anchor = settlement.anchor] {
            if (auto self = weak.lock())
                self->deliver(delivery, target, anchor);
        },
        final);
}

void DictationController::deliverPrefix(const Settlement& settlement)
{
    if (settlement.prefix.empty())
        return;
    // The held text of a continued dictation goes out alone; with the question asked again it waits behind
    // it, as the text the dictation would have added would.
    if (!settlement.held) {
        deliverHeld(settlement.prefix, settlement.target, settlement.anchor);
        return;
    }
    holdDelivery(
        [weak = weak(), prefix = settlement.prefix, target = settlement.target, anchor = settlement.anchor] {
            if (auto self = weak.lock())
                self->deliverHeld(prefix, target, anchor);
        },
        settlement.prefix);
}

void DictationController::abort(std::int64_t gen, const std::string& message)
{
    if (gen != m_generation)
        return;
    m_generation = gen + 1;
    m_wantsRecording = false;
    m_endWhenCaptureStarts = false;
    m_purpose = Purpose::insert;
    setCancelArmed(false);
    m_pendingInsert = nullptr;
    if (m_cancelArmTimer)
        m_cancelArmTimer->invalidate();
    m_cancelArmTimer.reset();
    m_targetApp.reset();
    m_focusAnchor.reset();
    m_longestPartial.clear();
    m_bestHypothesis.clear();
    m_committedText.clear();
    if (m_rolloverTimer)
        m_rolloverTimer->invalidate();
    m_rolloverTimer.reset();
    removeConfigObserver();

    // The tap goes first, so no late buffer reaches a finished recorder.
    if (m_task)
        m_task->cancel();
    m_task.reset();
    dropRecognition();
    m_request.reset();
    m_requestBox->set(nullptr);
    stopEngine();
    m_analyzer.reset();
    m_startedAt.reset();
    if (m_recorder) {
        if (auto file = m_recorder->finish()) {
            std::error_code ec;
            std::filesystem::remove(*file, ec);
        }
        m_recorder.reset();
    }
    m_serverEndpoint.reset();
    endHandOver(false);

    setState(State::idle);
    DictationActivity::setInFlight(false);
    m_hud->hide();
    Log::write("capture aborted: " + message);
    Diagnostics::event("capture.aborted", {{"message", message}});
    flash(message);
    resumeMonitor();
}

void DictationController::quit()
{
    if (state() != State::idle || m_wantsRecording)
        abort(m_generation, "Quitting");
    for (const auto& [gen, file] : m_uploadFiles) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    m_uploadFiles.clear();
}

void DictationController::flash(const std::string& text)
{
    if (state() != State::idle) {
        Log::write("flash suppressed while " + std::string(caseName(state())) + ": " + text);
        return;
    }
    m_hud->show(text, std::nullopt);
    platform::mainLoop().postAfter(flashSeconds, [weak = weak()] {
        auto self = weak.lock();
        if (self && self->state() == State::idle)
            self->m_hud->hide();
    });
}

std::string DictationController::shortReason(const std::optional<platform::PlatformError>& error)
{
    if (!error)
        return "try again";
    switch (error->code) {
    case 203:
    case 1101:
        return "no speech heard";
    case 1107:
        return "on-device speech is off";
    case 1110:
        return "model still loading";
    default:
        return "code " + std::to_string(error->code);
    }
}

std::string DictationController::describe(const std::optional<platform::PlatformError>& error)
{
    if (!error)
        return "none";
    return error->domain + " " + std::to_string(error->code) + ": " + error->description;
}

std::string DictationController::discardQuestion()
{
    // Return (key code 36) continues the dictation, the cancel key discards it.
    return KeyBinding::name(36) + " continue   " + displayName(CancelKeyStore::current()) + " cancel";
}

} // namespace orvane
