#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/FocusAnchor.h"
#include "dictation/HUDSurface.h"
#include "dictation/LocalServer.h"
#include "dictation/RequestBox.h"
#include "dictation/SpectrumAnalyzer.h"
#include "dictation/WAVRecorder.h"
#include "foundations/Diagnostics.h"
#include "platform/Audio.h"
#include "platform/Keyboard.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Speech.h"

namespace orvane {

// True while a dictation is captured or transcribed. Main thread.
namespace DictationActivity {
bool inFlight();
void setInFlight(bool inFlight);
} // namespace DictationActivity

// The one dictation controller: holds the state of the current dictation, starts capture on the chosen
// engine, and finishes every dictation in commit() or tears it down in abort(). Lives on the main thread
// for the life of the process; create it with create(), which keeps it in a shared_ptr so that every
// continuation it schedules can hold it weakly.
class DictationController : public std::enable_shared_from_this<DictationController> {
public:
    enum class State { idle, listening, transcribing };
    enum class Purpose { insert, feedback };

    // A committed text on its way to the user: the history first, then the paste or the feedback window.
    struct Delivery {
        std::string text;
        double seconds = 0; // audio length
        double latency = 0; // from the end of the recording to the commit
        Purpose purpose = Purpose::insert;
        std::string engine; // "apple-on-device" or "server-transcription"
    };

    // What the controller asks of the rest of the system. Each has a default that reaches the real service;
    // tests replace them.
    struct Collaborators {
        // Whether the process may watch keys and paste.
        std::function<bool()> accessibilityTrusted;
        std::function<bool(std::string_view id, double maxAge)> isServerRunning;
        std::function<bool()> isServerInstalled;
        std::function<void(double timeout, const std::string& model, std::function<void(bool)>)> startServer;
        // The upload of a finished recording through every transcription attempt; may complete on any thread.
        std::function<void(std::string audio, const LocalServer::Endpoint&, const std::string& language,
                           const std::string& prompt,
                           std::function<void(Result<std::string, LocalServer::ServerError>)>)>
            upload;
        // Replaces the delivery of a committed text when set (tests); unset, the text goes to the history and
        // then to the application in front, or to the feedback window.
        std::function<void(const Delivery&)> deliver;
        // Opens the feedback window with a dictated message, or brings it forward without one.
        std::function<void(const std::optional<std::string>& dictated)> showFeedback;
        // The rewrite of a finished text by the local language model: the text, the rewrite server, the
        // time-out of each request. The completion runs exactly once, possibly on another thread.
        std::function<void(const std::string& text, const LocalServer::Endpoint&, double timeout,
                           std::function<void(LocalServer::TextResult)>)>
            rewrite;
    };
    static Collaborators defaultCollaborators();

    static std::shared_ptr<DictationController> create(std::unique_ptr<HUDSurface> hud,
                                                       Collaborators collaborators = defaultCollaborators());
    ~DictationController();
    DictationController(const DictationController&) = delete;
    DictationController& operator=(const DictationController&) = delete;

    // Once, after launch: the key tap, the hands-free monitor by the trigger mode, and the observer of
    // TriggerStore::changed.
    void start();
    void beginRecording();
    // Ends the capture and starts turning the speech into text.
    void endRecording();
    // A trigger press while transcribing: commits the best text so far with the reason "superseded".
    void supersede();
    // Ends the dictation when its key is let go: at once while listening, or as soon as capture is up when
    // it is still starting. While the local server is being started, the dictation that would begin once it
    // is up begins no more.
    void endWhenReady();
    void commit(const std::string& text, std::int64_t gen, const std::string& reason,
                const std::optional<platform::PlatformError>& error);
    void abort(std::int64_t gen, const std::string& message);
    void flash(const std::string& text);
    // The process is ending: aborts a dictation in flight and deletes every recording of this controller that
    // an upload still running holds (the uploads are not waited for).
    void quit();

    // The feedback key: a dictation whose text becomes the message of the feedback window.
    void beginFeedbackRecording();
    // Pastes the newest dictation of the history into the application in front again.
    void pasteLast();
    // A timed test dictation: ends by itself after the given seconds.
    void runTestUtterance(double seconds);
    // The key tap's decision for one event (the tap calls it on the main loop).
    platform::KeyVerdict handleKeyEvent(const platform::KeyEvent& event);
    // The one way a finished dictation is pasted: rewritten by the local language model first when the
    // preferences ask for it and the rewrite server answers, racing the rewrite budget. The text reaches
    // TextInserter exactly once, at once or after at most the budget. Main thread.
    void insert(const std::string& text, const std::optional<platform::RunningApplication>& into,
                const std::optional<FocusAnchor>& anchor);

    static std::string shortReason(const std::optional<platform::PlatformError>& error);
    static std::string describe(const std::optional<platform::PlatformError>& error);
    // The tap format for an input format: mono float at the input's rate; nothing for an unusable input.
    static std::optional<platform::AudioFormat> tapFormat(const platform::AudioFormat& input);
    // Two texts joined with the words they share at the seam said once.
    static std::string join(std::string_view a, std::string_view b);
    // The discard question shown under "Transcribing" and "Discard?".
    static std::string discardQuestion();
    // A held text and the text of the dictation that continued it, joined as one sentence.
    static std::string joinContinued(std::string_view held, std::string_view text);
    // The number of monitor buffers the hands-free pre-roll keeps at a tap rate: about 0.7 s of audio.
    static std::size_t prerollRingSize(double sampleRate);

    State state() const { return m_shared->state.load(); }
    Purpose purpose() const { return m_purpose; }
    std::int64_t generation() const { return m_generation; }
    const std::string& bestHypothesis() const { return m_bestHypothesis; }
    const std::string& committedText() const { return m_committedText; }
    const std::string& longestPartial() const { return m_longestPartial; }
    std::int64_t segmentRestarts() const { return m_segmentRestarts; }
    std::int64_t voicedBuffers() const { return m_shared->voicedBuffers.load(); }
    double captureRate() const { return m_shared->captureRate.load(); }
    bool wantsRecording() const { return m_wantsRecording; }
    bool cancelArmed() const { return m_cancelArmed; }
    // The text held behind the discard question, if any.
    const std::optional<std::string>& pendingText() const { return m_pendingText; }
    bool monitorRunning() const { return m_monitor != nullptr; }
    const std::optional<platform::RunningApplication>& targetApp() const { return m_targetApp; }
    std::size_t pendingBuffers() const { return m_requestBox->pendingCount(); }

    double lastShortcutAt = -std::numeric_limits<double>::infinity();
    double lastEscapeAt = -std::numeric_limits<double>::infinity();

    static constexpr float speechLevel = 0.012f;
    static constexpr double silenceEndSeconds = 1.4;
    static constexpr double rolloverSeconds = 20.0;
    static constexpr double retryDelay = 0.4;
    static constexpr double levelPushInterval = 0.035;
    static constexpr double flashSeconds = 2.5;

private:
    // What the audio tap shares with the main thread: single atomic words, and the flag that tells the tap
    // whether the controller still exists (an audio thread never touches the controller itself).
    struct Shared {
        std::atomic<State> state{State::idle};
        std::atomic<float> capturePeakRMS{0};
        std::atomic<std::int64_t> voicedBuffers{0};
        std::atomic<std::int64_t> speechRun{0};
        std::atomic<std::int64_t> silenceRun{0};
        std::atomic<double> captureRate{48000.0};
        // Frames the capture tap has been handed since it was installed.
        std::atomic<std::int64_t> capturedFrames{0};
        std::atomic<bool> alive{true};
        // The trigger mode is automatic; refreshed on the main thread whenever the mode is applied and at
        // the start of each dictation (the audio thread reads no preferences).
        std::atomic<bool> automatic{false};
        // The hands-free monitor's ring of recent buffers, speechRun and the number of the running monitor
        // are guarded by monitorLock: the monitor tap appends and counts, the main thread moves and clears.
        // A tap whose monitor number is no longer current does nothing.
        std::mutex monitorLock;
        std::vector<platform::AudioBufferRef> preroll;
        std::uint64_t monitorNumber = 0;
        // From a hands-free onset until the capture's pre-roll flush the monitor's stream goes on into the
        // capture: the ring is no longer trimmed, the monitor tap starts nothing, and the capture tap adds its
        // buffers to the ring, which the flush then feeds in one piece. Guarded by monitorLock.
        bool handingOver = false;
    };

    DictationController(std::unique_ptr<HUDSurface> hud, Collaborators collaborators);
    std::weak_ptr<DictationController> weak() { return weak_from_this(); }
    void setState(State s)
    {
        m_shared->state.store(s);
        updateSwallowable();
    }
    double now() const;

    // Capture.
    void startCapture(std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer, int attempt);
    void retryCapture(std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer, int attempt);
    void startServerCapture(std::int64_t gen, const LocalServer::Endpoint& endpoint, int attempt);
    void captureStarted(std::int64_t gen);
    void installTap(const platform::AudioFormat& format);
    std::optional<platform::AudioFormat> prepareInput(platform::AudioEngine& engine);
    void logCaptureInput(platform::AudioEngine& engine, int attempt);
    // At launch, when no monitor does it: readies the input's voice processing, so that the echo canceller
    // has settled by the first dictation as it has by every later one.
    void prepareVoiceProcessing();
    void observeConfigChanges(std::int64_t gen);
    void removeConfigObserver();
    void handleConfigChange(std::int64_t gen);
    void armAutoStop();
    void accountBuffer(float level, std::int64_t frames, std::vector<float> bands);
    // Compares the frames the capture tap was handed with the time that passed since its first buffer, and
    // logs once per dictation when audio went missing on its way from the sound server.
    void checkCaptureClock();
    void stopEngine();

    // On-device recognition.
    void startSegment(std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer);
    // A new request and its task as the current segment; the box replays the buffers kept for it.
    void startRecognition(std::int64_t gen, std::shared_ptr<platform::SpeechRecognizer> recognizer);
    // The end of a recording overtook a rollover: a last segment hears the buffers captured since.
    void startLastSegment(std::int64_t gen);
    // Cancels a rolled-over segment still awaited and lets the recogniser go (commit and abort).
    void dropRecognition();
    void notePartial(const std::string& text);
    void segmentEnded(const std::string& text, const std::optional<platform::PlatformError>& error, std::int64_t gen,
                      std::shared_ptr<platform::SpeechRecognizer> recognizer, std::int64_t segment);
    void scheduleRollover(std::int64_t gen);
    void scheduleFinalWait(std::int64_t gen);

    // What a committed text needs on its way out, fixed when it was committed.
    struct Settlement {
        Purpose purpose = Purpose::insert;
        double seconds = 0;
        double latency = 0;
        std::string engine;
        std::string prefix; // the held text of a continued dictation, put in front
        bool held = false;  // the discard question was open: the text waits behind it
        std::optional<platform::RunningApplication> target;
        std::optional<FocusAnchor> anchor;
    };
    // The cleaned text delivered, or held behind the discard question.
    void settle(const std::string& resolved, Settlement settlement);
    // The held text of a continued dictation that added nothing, delivered or held.
    void deliverPrefix(const Settlement& settlement);

    // Server transcription.
    void uploadFinished(const Result<std::string, LocalServer::ServerError>& result, std::int64_t gen);

    // The key tap.
    bool accessibilityTrusted() const;
    void ensureHotkeyInstalled();
    void installHotkey();
    void handleFlagsChanged(const platform::KeyEvent& event);
    void triggerAction(bool down);
    bool handleKeyDown(const platform::KeyEvent& event);
    void customTriggerPressed();
    void queue(void (DictationController::*action)());
    void updateSwallowable();
    // A key is recorded in the settings window (KeyRecording): the tap stands aside until it is done.
    void keyRecordingChanged();
    // A key held since the end of a recording: its events are the recorder's, up to its release.
    bool heldSinceRecording(const platform::KeyEvent& event);
    void deliver(const Delivery& delivery, const std::optional<platform::RunningApplication>& app,
                 const std::optional<FocusAnchor>& anchor);
    // The end of a test dictation after its seconds.
    void armTestEnd(double seconds);

    // The discard question and the held delivery.
    void escapePressed();
    void continueRecording();
    // The trigger key with the question open: true when the question was open and this press is taken.
    bool disarmCancel();
    void armCancelWindow();
    void flushPendingInsert();
    void deliverHeld(const std::string& text, const std::optional<platform::RunningApplication>& app,
                     const std::optional<FocusAnchor>& anchor);
    void setCancelArmed(bool armed);
    // Holds a finished text behind the discard question in a fresh 10 s window.
    void holdDelivery(std::function<void()> delivery, const std::string& text);

    // The hands-free monitor and the silence end.
    void startMonitor();
    void stopMonitor();
    // Starts the monitor when the mode is automatic, nothing is captured and no monitor runs.
    void resumeMonitor();
    void applyTriggerMode();
    void speechOnset();
    void silenceEnded();
    void flushPreroll(const platform::AudioFormat& format);
    // The engine of a capture: the monitor handed over at an onset, or a new one.
    std::unique_ptr<platform::AudioEngine> captureEngine();
    // Ends a hand-over that no capture continued: the handed monitor stops, and what it heard waits in
    // prerollForNextCapture for a capture on an engine of its own (or is dropped with keep false).
    void endHandOver(bool keep);
    // On the capture tap's audio thread, for each analysed buffer.
    static void trackSilence(Shared& shared, const std::weak_ptr<DictationController>& weak, float rms);

    // The main-thread end of the rewrite race: pastes the text that won it.
    void insertRewritten(const std::string& text, const std::string& original, bool rewritten,
                         const std::optional<platform::RunningApplication>& into,
                         const std::optional<FocusAnchor>& anchor);

    std::unique_ptr<HUDSurface> m_hud;
    Collaborators m_collaborators;
    std::unique_ptr<platform::AudioEngine> m_engine;
    std::shared_ptr<platform::RecognitionRequest> m_request;
    std::shared_ptr<RequestBox> m_requestBox = std::make_shared<RequestBox>();
    std::string m_committedText;
    std::int64_t m_segmentRestarts = 0;
    std::optional<platform::NotificationCenter::Observation> m_configObserver;
    std::shared_ptr<platform::RecognitionTask> m_task;
    std::optional<double> m_startedAt;
    std::optional<double> m_transcribeStartedAt;
    std::string m_longestPartial;
    std::unique_ptr<Diagnostics::Utterance> m_utterance;
    double m_lastLevelPush = -std::numeric_limits<double>::infinity();
    std::shared_ptr<SpectrumAnalyzer> m_analyzer;
    std::int64_t m_generation = 0;
    std::shared_ptr<platform::Timer> m_maxDurationTimer;
    std::shared_ptr<platform::Timer> m_rolloverTimer;
    std::optional<platform::RunningApplication> m_targetApp;
    std::optional<FocusAnchor> m_focusAnchor;
    std::string m_bestHypothesis;
    bool m_wantsRecording = false;
    std::optional<LocalServer::Endpoint> m_serverEndpoint;
    std::shared_ptr<WAVRecorder> m_recorder;
    bool m_cancelArmed = false;
    std::shared_ptr<platform::Timer> m_cancelArmTimer;
    std::function<void()> m_pendingInsert;
    std::optional<std::string> m_pendingText;
    std::string m_resumePrefix;
    Purpose m_purpose = Purpose::insert;
    std::unique_ptr<platform::AudioEngine> m_monitor;
    // The monitor whose stream the capture of its onset continues, until that capture takes it.
    std::unique_ptr<platform::AudioEngine> m_handedMonitor;
    // Pre-roll of a hands-free onset on its way to the capture that onset starts.
    std::vector<platform::AudioBufferRef> m_prerollForNextCapture;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::optional<platform::NotificationCenter::Observation> m_triggerObserver;
    bool m_loggedAccessibilityWait = false;
    // The chords the key tap may swallow now.
    std::vector<platform::KeyChord> m_swallowable;
    std::optional<platform::NotificationCenter::Observation> m_recordingObserver;
    // While a key is recorded, the tap holds no grab and acts on no key.
    bool m_standingAside = false;
    // The keys this controller acts on that were held when the recording ended. The tap may report the
    // recorded press after the recording ended (its events come on their own connection): until such a
    // key is let go, its events are ignored.
    std::vector<std::int64_t> m_heldSinceRecording;

    // The current recognition segment; a callback of an earlier (cancelled) segment is ignored.
    std::int64_t m_segment = 0;
    // The recogniser of the current segment.
    std::shared_ptr<platform::SpeechRecognizer> m_recognizer;
    // A segment whose rollover the end of the recording overtook: its final is still awaited, and the
    // last segment's end (its text and error) waits for it when it came first.
    struct RolledOver {
        std::int64_t segment = 0;
        std::shared_ptr<platform::RecognitionTask> task;
        std::optional<std::pair<std::string, std::optional<platform::PlatformError>>> lastEnded;
    };
    std::optional<RolledOver> m_rolledOver;
    // The engine that records this dictation, for the delivery.
    std::string m_engineId;
    // A server start this controller asked for and that has not answered yet.
    bool m_serverStartInFlight = false;
    // A dictation begins when that start answers: set by each press that found the server starting, cleared
    // by a key let go meanwhile.
    bool m_beginWhenServerStarts = false;
    // The seconds of a test dictation that begins when the server start answers.
    std::optional<double> m_testAfterServerStart;
    // The capture clock check: when the tap's first buffer was accounted and how many frames it had been
    // handed then; the time since which more audio is missing than a delay explains; whether the loss of
    // this dictation was logged.
    struct CaptureClock {
        double at = 0;
        std::int64_t frames = 0;
    };
    std::optional<CaptureClock> m_captureClock;
    std::optional<double> m_shortSince;
    bool m_reportedLoss = false;
    // A key release that came while capture was still starting.
    bool m_endWhenCaptureStarts = false;
    // Server dictations that a trigger press superseded while their upload ran: their answer is still
    // settled when it comes. By generation.
    std::map<std::int64_t, Settlement> m_supersededUploads;
    // The recordings of the uploads still running, by generation; each upload deletes its own when it ends.
    std::map<std::int64_t, std::filesystem::path> m_uploadFiles;
    // The generation whose recording is being uploaded, and what its delivery needs.
    std::optional<std::int64_t> m_uploadGeneration;
    double m_uploadSeconds = 0;
    // Why voice processing could not be had the last time it was asked for; empty when it could.
    std::string m_voiceProcessingFailure;
};

std::string_view caseName(DictationController::State state);

} // namespace orvane
