// The hands-free mode of the dictation controller: a small second engine (the monitor) listens while the
// controller is idle, keeps the last 0.7 s or so of audio, and starts a dictation after two loud buffers in
// a row; the capture tap ends the dictation after 1.4 s of quiet.
#include <algorithm>

#include "dictation/DictationController.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

constexpr std::size_t kMonitorFrames = 2048;
constexpr double kPrerollSeconds = 0.7;

} // namespace

std::size_t DictationController::prerollRingSize(double sampleRate)
{
    const double buffers = sampleRate * kPrerollSeconds / static_cast<double>(kMonitorFrames);
    if (!(buffers >= 2))
        return 2;
    return static_cast<std::size_t>(buffers);
}

void DictationController::applyTriggerMode()
{
    const bool automatic = Prefs::triggerMode() == TriggerMode::automatic;
    m_shared->automatic = automatic;
    if (!automatic)
        stopMonitor();
    else if (state() == State::idle && !m_monitor)
        startMonitor();
}

void DictationController::resumeMonitor()
{
    if (Prefs::triggerMode() == TriggerMode::automatic && state() == State::idle && !m_wantsRecording && !m_monitor)
        startMonitor();
}

void DictationController::startMonitor()
{
    if (m_monitor)
        return;
    auto& audio = platform::audio();
    if (audio.microphoneAuthorization() != platform::Authorization::authorized)
        return;
    auto engine = audio.makeEngine();
    const auto format = prepareInput(*engine);
    if (!format)
        return;
    auto analyzer = std::make_shared<SpectrumAnalyzer>(format->sampleRate);
    const std::size_t ringSize = prerollRingSize(format->sampleRate);

    std::uint64_t number = 0;
    {
        std::lock_guard lock(m_shared->monitorLock);
        number = ++m_shared->monitorNumber;
        m_shared->preroll.clear();
        m_shared->speechRun = 0;
    }
    // The tap runs on the monitor's audio thread: it touches only the shared ring and counter (under their
    // lock) and its own analyser, and reaches the controller only by posting to the main loop.
    engine->installTap(
        kMonitorFrames, *format,
        [shared = m_shared, analyzer, ringSize, number, weak = weak()](const platform::AudioBufferRef& buffer) {
            if (!shared->alive)
                return;
            {
                std::lock_guard lock(shared->monitorLock);
                if (shared->monitorNumber != number)
                    return;
                shared->preroll.push_back(buffer);
                if (shared->preroll.size() > ringSize)
                    shared->preroll.erase(shared->preroll.begin(), shared->preroll.end() - static_cast<long>(ringSize));
            }
            // A buffer too short to analyse repeats the level of the one before.
            analyzer->bands(*buffer);
            const bool loud = analyzer->lastRMS > speechLevel;
            bool onset = false;
            {
                std::lock_guard lock(shared->monitorLock);
                if (shared->monitorNumber != number)
                    return;
                if (!loud) {
                    shared->speechRun = 0;
                } else if (shared->speechRun.fetch_add(1) + 1 >= 2) {
                    shared->speechRun = 0;
                    onset = true;
                }
            }
            if (onset)
                platform::mainLoop().post([weak] {
                    if (auto self = weak.lock())
                        self->speechOnset();
                });
        });
    if (auto error = engine->start()) {
        Log::write("hands-free monitor failed: " + describe(error));
        engine->removeTap();
        std::lock_guard lock(m_shared->monitorLock);
        ++m_shared->monitorNumber;
        m_shared->preroll.clear();
        return;
    }
    m_monitor = std::move(engine);
    Log::write("hands-free monitor started");
    Diagnostics::event("hands-free.armed");
}

void DictationController::stopMonitor()
{
    if (!m_monitor)
        return;
    m_monitor->removeTap();
    m_monitor->stop();
    m_monitor.reset();
    {
        std::lock_guard lock(m_shared->monitorLock);
        ++m_shared->monitorNumber;
        m_shared->preroll.clear();
        m_shared->speechRun = 0;
    }
    Log::write("hands-free monitor stopped");
}

void DictationController::speechOnset()
{
    // Capture that is still starting (a retry, a trigger press) counts as busy too. So does an open discard
    // question: the user is deciding about the held text, and speech must not paste it behind their back.
    if (state() != State::idle || m_wantsRecording || m_cancelArmed)
        return;
    if (Prefs::triggerMode() != TriggerMode::automatic)
        return;
    {
        std::lock_guard lock(m_shared->monitorLock);
        m_prerollForNextCapture = std::exchange(m_shared->preroll, {});
    }
    stopMonitor();
    beginRecording();
    if (state() != State::idle || m_wantsRecording)
        return;
    // The dictation did not start (a check flashed, or the server is being started): the pre-roll belongs
    // to no capture, and the monitor listens again once the flash is over rather than at the next syllable.
    m_prerollForNextCapture.clear();
    platform::mainLoop().postAfter(flashSeconds, [weak = weak()] {
        if (auto self = weak.lock())
            self->resumeMonitor();
    });
}

void DictationController::flushPreroll(const platform::AudioFormat& format)
{
    if (m_prerollForNextCapture.empty())
        return;
    const auto buffers = std::exchange(m_prerollForNextCapture, {});
    for (const auto& buffer : buffers) {
        if (buffer->format() != format)
            continue;
        if (m_recorder)
            m_recorder->append(*buffer);
        m_requestBox->append(buffer);
    }
    Log::write("hands-free pre-roll " + std::to_string(buffers.size()) + " buffers");
}

void DictationController::trackSilence(Shared& shared, const std::weak_ptr<DictationController>& weak, float rms)
{
    if (!shared.automatic || shared.state != State::listening)
        return;
    if (rms > speechLevel) {
        shared.silenceRun = 0;
        return;
    }
    const std::int64_t run = shared.silenceRun.fetch_add(1) + 1;
    // Every buffer counts as 2048 frames, whatever its real length.
    const double quiet =
        static_cast<double>(run) * static_cast<double>(kMonitorFrames) / std::max(shared.captureRate.load(), 8000.0);
    if (quiet < silenceEndSeconds)
        return;
    shared.silenceRun = 0;
    platform::mainLoop().post([weak] {
        if (auto self = weak.lock())
            self->silenceEnded();
    });
}

void DictationController::silenceEnded()
{
    if (state() != State::listening || Prefs::triggerMode() != TriggerMode::automatic)
        return;
    Log::write("hands-free: silence, ending the utterance");
    endRecording();
}

} // namespace orvane
