#include "platform/pulse/PulsePlatform.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Platform.h"
#include "platform/pulse/PulseConnection.h"

namespace orvane::platform {
namespace {

using pulse::PulseConnection;
using pulse::SourceDescription;

// The frames of one server fragment asked for before a tap says how many it wants.
constexpr std::size_t defaultFragmentFrames = 2048;

// One capture: a FLOAT32LE recording stream on the capture source at the source's own rate and channel
// count, converted to the tap's channels and cut into buffers of the tap's frame count.
//
// Threads: configured, started and stopped on one thread, the main one (any thread but the loop's works);
// the stream's callbacks and the tap run on the connection's loop thread. The tap is called with m_tapMutex
// held, so removeTap() - which takes it - returns only when no call is in progress, and none follows. The
// tap itself may remove or replace itself (without waiting: its thread already holds the mutex); it must not
// wait for the main thread, which may be waiting in removeTap().
class PulseEngine final : public AudioEngine {
public:
    explicit PulseEngine(std::shared_ptr<PulseConnection> connection) : m_connection(std::move(connection)) {}

    ~PulseEngine() override
    {
        stop();
        removeTap();
    }

    std::optional<PlatformError> setVoiceProcessingEnabled(bool enabled) override
    {
        if (!enabled) {
            m_voiceProcessing = false;
            return std::nullopt;
        }
        PulseConnection::Lock lock(*m_connection);
        if (!lock.owns())
            return pulse::makeError(PA_ERR_BADSTATE);
        if (auto context = m_connection->connect(); !context)
            return context.error();
        std::optional<PlatformError> voiceProcessingError;
        auto source = m_connection->captureSource(true, &voiceProcessingError);
        if (!source)
            return source.error();
        m_voiceProcessing = !voiceProcessingError;
        return voiceProcessingError;
    }

    bool isVoiceProcessingEnabled() const override { return m_voiceProcessing; }

    AudioFormat inputFormat() override
    {
        PulseConnection::Lock lock(*m_connection);
        if (!lock.owns() || !m_connection->connect())
            return {};
        auto source = m_connection->captureSource(m_voiceProcessing, nullptr);
        if (!source)
            return {};
        return {static_cast<double>(source.value().sampleFormat.rate), source.value().sampleFormat.channels};
    }

    void installTap(std::size_t bufferFrames, AudioFormat format,
                    std::function<void(const AudioBufferRef&)> tap) override
    {
        std::shared_ptr<const Tap> installed;
        if (tap && bufferFrames > 0 && format.channels > 0)
            installed = std::make_shared<const Tap>(std::move(tap));
        std::shared_ptr<const Tap> previous;
        const auto replace = [&] {
            const int channels = std::max(format.channels, 1);
            // A tap of the same shape takes over the frames gathered for the old one's next buffer.
            const bool continues = m_tap && installed && m_bufferFrames == bufferFrames && m_tapChannels == channels &&
                                   static_cast<double>(m_streamRate) == format.sampleRate;
            previous = std::exchange(m_tap, std::move(installed));
            m_bufferFrames = bufferFrames;
            m_tapChannels = channels;
            if (!continues)
                resetGathered();
        };
        if (calledByTap()) {
            replace(); // the loop's thread, inside gather(), already holds m_tapMutex
            return;
        }
        {
            std::lock_guard guard(m_tapMutex);
            replace();
        }
        previous.reset(); // the old tap's captures go on this thread, outside the lock
        followCaptureSource();
    }

    void removeTap() override
    {
        std::shared_ptr<const Tap> previous;
        if (calledByTap()) {
            // The call in progress keeps its own reference to the tap; the tap goes when it returns.
            previous = std::move(m_tap);
            resetGathered();
            return;
        }
        std::lock_guard guard(m_tapMutex);
        previous = std::move(m_tap);
        resetGathered();
    }

    std::optional<PlatformError> start() override
    {
        if (m_running)
            return std::nullopt;
        PulseConnection::Lock lock(*m_connection);
        if (!lock.owns())
            return pulse::makeError(PA_ERR_BADSTATE);
        if (auto context = m_connection->connect(); !context)
            return context.error();
        auto source = m_connection->captureSource(m_voiceProcessing, nullptr);
        if (!source)
            return source.error();
        closeStream();
        return openStream(source.value());
    }

    void stop() override
    {
        if (!m_stream) // only the caller's thread sets it
            return;
        PulseConnection::Lock lock(*m_connection);
        if (lock.owns())
            closeStream();
    }

    bool isRunning() const override { return m_running; }

private:
    using Tap = std::function<void(const AudioBufferRef&)>;

    // After a route change the controller installs its tap again on the running engine: capture moves to the
    // source the user now has (the stream is made again when the source or its format changed, or when it
    // died). A failure leaves the engine stopped, for the caller to start again.
    void followCaptureSource()
    {
        if (!m_stream)
            return;
        PulseConnection::Lock lock(*m_connection);
        if (!lock.owns() || !m_connection->connect())
            return;
        auto source = m_connection->captureSource(m_voiceProcessing, nullptr);
        if (!source)
            return;
        const pa_sample_spec* current = pa_stream_get_sample_spec(m_stream);
        const char* device = pa_stream_get_device_name(m_stream);
        const bool same = pa_stream_get_state(m_stream) == PA_STREAM_READY && device && source.value().name == device &&
                          current && current->rate == source.value().sampleFormat.rate &&
                          current->channels == source.value().sampleFormat.channels;
        if (same)
            return;
        closeStream();
        openStream(source.value());
    }

    // Locked: records from source.
    std::optional<PlatformError> openStream(const SourceDescription& source)
    {
        auto connected = m_connection->connect();
        if (!connected)
            return connected.error();
        pa_context* context = connected.value();
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, source.sampleFormat.rate, source.sampleFormat.channels};
        pa_channel_map map = source.channelMap;
        if (!pa_channel_map_compatible(&map, &format))
            pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
        m_stream = pa_stream_new(context, "Dictation", &format, &map);
        if (!m_stream)
            return pulse::makeError(pa_context_errno(context));
        pa_stream_set_state_callback(m_stream, onStreamState, this);
        pa_stream_set_read_callback(m_stream, onStreamRead, this);

        std::size_t fragmentFrames = defaultFragmentFrames;
        {
            std::lock_guard guard(m_tapMutex);
            if (m_bufferFrames > 0)
                fragmentFrames = m_bufferFrames;
            m_streamRate = format.rate;
            m_streamChannels = format.channels;
            resetGathered();
        }
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes); // every field "server's choice"...
        attributes.fragsize = static_cast<std::uint32_t>(fragmentFrames * pa_frame_size(&format)); // ...but this

        // The engine follows the default source itself (see followCaptureSource), so the server is not to
        // move the stream: a stream whose source goes away ends, and the engine no longer runs.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, source.name.c_str(), &attributes, flags) < 0) {
            const int code = pa_context_errno(context);
            closeStream();
            return pulse::makeError(code);
        }
        const bool settled = m_connection->waitUntil([this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state != PA_STREAM_CREATING && state != PA_STREAM_UNCONNECTED;
        });
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            const int code = settled ? pa_context_errno(context) : PA_ERR_TIMEOUT;
            closeStream();
            return pulse::makeError(code != PA_OK ? code : PA_ERR_UNKNOWN);
        }
        m_running = true;
        m_counted = true;
        m_connection->engineStarted();
        return std::nullopt;
    }

    // Locked.
    void closeStream()
    {
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            if (pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED)
                pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        markStopped();
        std::lock_guard guard(m_tapMutex);
        resetGathered();
    }

    // Locked or on the loop's thread.
    void markStopped()
    {
        m_running = false;
        if (m_counted) {
            m_counted = false;
            m_connection->engineStopped();
        }
    }

    // True inside a call of this engine's tap (where the loop's thread holds m_tapMutex).
    bool calledByTap() { return m_inTap && m_connection->inLoopThread(); }

    // With m_tapMutex held: drops the frames gathered for a buffer not yet full.
    void resetGathered()
    {
        m_gathered.clear();
        m_gatheredFrames = 0;
    }

    static void onStreamState(pa_stream* stream, void* self)
    {
        auto* engine = static_cast<PulseEngine*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            engine->markStopped();
        engine->m_connection->signal();
    }

    static void onStreamRead(pa_stream* stream, std::size_t, void* self)
    {
        auto* engine = static_cast<PulseEngine*>(self);
        std::lock_guard guard(engine->m_tapMutex);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            engine->gather(static_cast<const float*>(data), bytes / (sizeof(float) * engine->m_streamChannels));
            pa_stream_drop(stream);
        }
    }

    // Loop thread, m_tapMutex held: converts interleaved stream frames (nullptr: a hole, taken as silence)
    // to the tap's channels and hands every full buffer to the tap.
    void gather(const float* samples, std::size_t frames)
    {
        const std::size_t inChannels = m_streamChannels;
        std::size_t frame = 0;
        // The tap's shape is read again after every call: the tap may remove or replace itself.
        while (frame < frames && m_tap && m_bufferFrames > 0 && inChannels > 0) {
            const auto outChannels = static_cast<std::size_t>(m_tapChannels);
            const bool downmix = outChannels == 1 && inChannels > 1;
            if (m_gathered.empty()) {
                m_gathered.assign(outChannels, {});
                for (auto& channel : m_gathered)
                    channel.reserve(m_bufferFrames);
            }
            const std::size_t count = std::min(frames - frame, m_bufferFrames - m_gatheredFrames);
            for (std::size_t i = 0; i < count; ++i) {
                const float* in = samples ? samples + (frame + i) * inChannels : nullptr;
                if (downmix) {
                    float sum = 0;
                    for (std::size_t c = 0; c < inChannels && in; ++c)
                        sum += in[c];
                    m_gathered[0].push_back(sum / static_cast<float>(inChannels));
                } else {
                    // Deinterleaved; a tap with more channels than the source repeats the source's.
                    for (std::size_t c = 0; c < outChannels; ++c)
                        m_gathered[c].push_back(in ? in[c % inChannels] : 0.0f);
                }
            }
            frame += count;
            m_gatheredFrames += count;
            if (m_gatheredFrames == m_bufferFrames) {
                auto buffer = std::make_shared<const AudioBuffer>(
                    AudioBuffer::fromChannels(static_cast<double>(m_streamRate), std::move(m_gathered)));
                resetGathered();
                std::shared_ptr<const Tap> tap = m_tap;
                m_inTap = true;
                (*tap)(buffer);
                m_inTap = false;
            }
        }
    }

    const std::shared_ptr<PulseConnection> m_connection;
    std::atomic<bool> m_voiceProcessing{false};
    std::atomic<bool> m_running{false};

    // Guarded by the loop's lock.
    pa_stream* m_stream = nullptr;
    bool m_counted = false; // counted in the connection's capturing engines

    // Guarded by m_tapMutex (written under the loop's lock too where the stream is made).
    std::mutex m_tapMutex;
    std::shared_ptr<const Tap> m_tap;
    std::size_t m_bufferFrames = 0;
    int m_tapChannels = 1;
    std::uint32_t m_streamRate = 0;
    std::size_t m_streamChannels = 0;
    std::vector<std::vector<float>> m_gathered;
    std::size_t m_gatheredFrames = 0;
    // True on the loop's thread while it calls the tap.
    std::atomic<bool> m_inTap{false};
};

// PulseAudio has no permission model of its own: every local client may record.
class PulseAudio final : public Audio {
public:
    std::unique_ptr<AudioEngine> makeEngine() override { return std::make_unique<PulseEngine>(m_connection); }

    std::optional<std::string> defaultInputName() override
    {
        PulseConnection::Lock lock(*m_connection);
        if (!lock.owns() || !m_connection->connect())
            return std::nullopt;
        auto source = m_connection->userDefaultSource();
        if (!source)
            return std::nullopt;
        return source.value().description.empty() ? source.value().name : source.value().description;
    }

    Authorization microphoneAuthorization() override { return Authorization::authorized; }

    void requestMicrophoneAccess(std::function<void(bool granted)> answer) override
    {
        platform::mainLoop().post([answer = std::move(answer)] {
            if (answer)
                answer(true);
        });
    }

    // The process ends without running destructors: the canceller it loaded would stay in the user's
    // server, listed among the devices and running, after the program has gone.
    void shutDown() override
    {
        if (!m_connection->started())
            return;
        PulseConnection::Lock lock(*m_connection);
        if (lock.owns())
            m_connection->unloadEchoCanceller();
    }

private:
    // Engines share it: it lives, and keeps an echo canceller it loaded, until the service and its last
    // engine are gone.
    std::shared_ptr<PulseConnection> m_connection = std::make_shared<PulseConnection>();
};

} // namespace

std::shared_ptr<Audio> makePulseAudio()
{
    return std::make_shared<PulseAudio>();
}

} // namespace orvane::platform
