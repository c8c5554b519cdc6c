// The hands-free mode of the dictation controller: a small second engine (the monitor) listens while the
// controller is idle, keeps the last 0.7 s or so of audio, and starts a dictation after two loud buffers in
// a row; the capture tap ends the dictation after 1.4 s of quiet.
//
// The dictation an onset starts records on the monitor's own engine: its stream (and the echo canceller
// behind it, which has been listening since the monitor started) goes on without a break, the capture tap
// takes the monitor tap's place, and the pre-roll, what the monitor heard after the onset and the capture
// tap's first buffers reach the capture in order, each buffer once.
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
        m_shared->handingOver = false;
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
                // After the onset everything the monitor hears belongs to the capture it started.
                if (shared->handingOver)
                    return;
                if (shared->preroll.size() > ringSize)
                    shared->preroll.erase(shared->preroll.begin(), shared->preroll.end() - static_cast<long>(ringSize));
            }
            // A buffer too short to analyse repeats the level of the one before.
            analyzer->bands(*buffer);
            const bool loud = analyzer->lastRMS > speechLevel;
            bool onset = false;
            {
                std::lock_guard lock(shared->monitorLock);
                if (shared->monitorNumber != number || shared->handingOver)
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
    // A new echo canceller stream opened here would start in the middle of the first word: the capture
    // continues the monitor's instead (startCapture takes the handed engine).
    if (m_monitor) {
        {
            std::lock_guard lock(m_shared->monitorLock);
            m_shared->handingOver = true;
            m_shared->speechRun = 0;
        }
        m_handedMonitor = std::move(m_monitor);
        Log::write("hands-free monitor handed to the capture");
    }
    beginRecording();
    if (state() != State::idle || m_wantsRecording)
        return;
    // The dictation did not start (a check flashed, or the server is being started): the pre-roll belongs
    // to no capture, and the monitor listens again once the flash is over rather than at the next syllable.
    endHandOver(false);
    platform::mainLoop().postAfter(flashSeconds, [weak = weak()] {
        if (auto self = weak.lock())
            self->resumeMonitor();
    });
}

std::unique_ptr<platform::AudioEngine> DictationController::captureEngine()
{
    if (m_handedMonitor)
        return std::move(m_handedMonitor);
    return platform::audio().makeEngine();
}

void DictationController::endHandOver(bool keep)
{
    {
        std::lock_guard lock(m_shared->monitorLock);
        if (m_shared->handingOver) {
            m_shared->handingOver = false;
            // The handed monitor's tap, should it still run, does nothing from here on.
            ++m_shared->monitorNumber;
            auto heard = std::exchange(m_shared->preroll, {});
            if (keep)
                m_prerollForNextCapture = std::move(heard);
        }
    }
    if (m_handedMonitor) {
        m_handedMonitor->removeTap();
        m_handedMonitor->stop();
        m_handedMonitor.reset();
        Log::write("hands-free monitor stopped");
    }
    if (!keep)
        m_prerollForNextCapture.clear();
}

void DictationController::flushPreroll(const platform::AudioFormat& format)
{
    const auto feed = [&](const std::vector<platform::AudioBufferRef>& buffers) {
        for (const auto& buffer : buffers) {
            if (buffer->format() != format)
                continue;
            if (m_recorder)
                m_recorder->append(*buffer);
            m_requestBox->append(buffer);
        }
    };
    // What a monitor heard before its engine was given up (a capture on an engine of its own follows).
    std::size_t count = 0;
    bool handed = !m_prerollForNextCapture.empty();
    if (handed) {
        const auto buffers = std::exchange(m_prerollForNextCapture, {});
        feed(buffers);
        count += buffers.size();
    }
    {
        // Fed with the lock held: the capture tap, which runs already on a handed engine, waits for it, and
        // every buffer it delivers after this goes in behind the pre-roll.
        std::lock_guard lock(m_shared->monitorLock);
        if (m_shared->handingOver) {
            m_shared->handingOver = false;
            ++m_shared->monitorNumber;
            const auto buffers = std::exchange(m_shared->preroll, {});
            feed(buffers);
            count += buffers.size();
            handed = true;
        }
    }
    if (handed)
        Log::write("hands-free pre-roll " + std::to_string(count) + " buffers");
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
