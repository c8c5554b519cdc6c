#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <pulse/pulseaudio.h>

#include "platform/Audio.h"
#include "platform/Result.h"

namespace orvane::platform::pulse {

// A PlatformError of the "PulseAudio" domain with the library's text for code.
PlatformError makeError(int code);

// What the backend needs to know of one source.
struct SourceDescription {
    std::string name;
    std::string description;
    // device.master_device of a filter source (the echo canceller's microphone); empty for others.
    std::string masterDevice;
    // For a sink's monitor, the sink's name; empty for others.
    std::string monitorOfSink;
    pa_sample_spec sampleFormat{};
    pa_channel_map channelMap{};
    std::uint32_t ownerModule = PA_INVALID_INDEX;
};

// The link of one Audio object and its engines to the sound server: a threaded main loop, one context,
// the echo canceller this process loaded, and the watch for route changes.
//
// The loop's thread starts at first use and sleeps in poll() while nothing happens: the server is asked for
// events only while an engine of this connection runs, so an idle connection never wakes. The context
// connects at first use and is made again when the server went away.
//
// Locking: the members marked "locked" run with a Lock held, on a thread other than the loop's (they wait
// for the server, at most requestTimeout each). Callbacks on the loop's thread run with the loop's lock
// held by the loop itself.
class PulseConnection {
public:
    static constexpr const char* echoCancelSourceName = "orvane_echo_cancel";
    // The longest wait for one answer of the server.
    static constexpr double requestTimeoutSeconds = 5.0;

    PulseConnection() = default;
    // Unloads the echo canceller if this connection loaded it, disconnects and stops the loop's thread.
    ~PulseConnection();
    // Locked: unloads the echo canceller if this connection loaded it (a later request loads it again).
    void unloadEchoCanceller();
    // Whether the loop's thread was ever started (a Lock starts it): without it nothing was loaded.
    bool started();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Holds the loop's lock, starting the loop first if needed. Owns nothing on the loop's own thread (where
    // the loop already holds it and nothing may wait) or when the loop could not start.
    class Lock {
    public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool owns() const { return m_loop != nullptr; }

    private:
        pa_threaded_mainloop* m_loop = nullptr;
    };

    // Locked. The ready context, connecting (or reconnecting) first; the error says why there is none.
    Result<pa_context*, PlatformError> connect();
    // Locked. The default source as the user chose it; the echo canceller's source stands for its master.
    Result<SourceDescription, PlatformError> userDefaultSource();
    // Locked. The source a capture records from: the user's default source or, with voiceProcessing, its
    // echo-cancelled form. When the echo canceller cannot be had, *voiceProcessingError says why and the
    // plain source is returned.
    Result<SourceDescription, PlatformError> captureSource(bool voiceProcessing,
                                                           std::optional<PlatformError>* voiceProcessingError);
    // Locked. Waits on the loop until done() holds or the request time-out passes; false on time-out.
    bool waitUntil(const std::function<bool()>& done);

    // True on the loop's own thread.
    bool inLoopThread();
    // Locked or on the loop's thread: wakes the thread waiting in waitUntil() to look again.
    void signal() { pa_threaded_mainloop_signal(m_loop, 0); }

    // Locked or on the loop's thread. An engine began or ended capturing; route events are watched while at
    // least one captures.
    void engineStarted();
    void engineStopped();

private:
    struct Default {
        std::string name;
        std::uint32_t rate = 0;
        std::uint8_t channels = 0;
        friend bool operator==(const Default&, const Default&) = default;
    };

    pa_threaded_mainloop* startedLoop();
    Result<SourceDescription, PlatformError> sourceByName(const std::string& name);
    Result<std::string, PlatformError> defaultSourceName();
    Result<SourceDescription, PlatformError> echoCancelled(const SourceDescription& master);
    std::optional<PlatformError> waitForOperation(pa_operation* operation);
    void resetContext();
    void setSubscription(bool on);
    // Loop thread: route events, and the queries that compare the default source with the known one.
    static void onContextState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onRouteServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onRouteSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
    void finishRouteQuery(const std::optional<Default>& answer);
    void noteDefault(const Default& current);

    std::mutex m_startMutex;
    pa_threaded_mainloop* m_loop = nullptr;
    bool m_loopFailed = false;

    // Below: guarded by the loop's lock.
    pa_context* m_context = nullptr;
    int m_capturingEngines = 0;
    bool m_subscribed = false;
    // The user's default source when last seen; a change of it while engines capture is a route change.
    std::optional<Default> m_knownDefault;
    // The route query in flight (server, then default source), whether an event came in since it began,
    // and the default source it found.
    bool m_routeQueryActive = false;
    bool m_routeQueryStale = false;
    std::optional<Default> m_routeAnswer;
    // The echo canceller module this connection loaded (on its current context), and its master source.
    std::uint32_t m_echoModule = PA_INVALID_INDEX;
    // Why the canceller could not be loaded for the devices named in the key (the microphone, then the
    // default sink): while they stay the same the server is not asked again.
    struct EchoFailure {
        std::string devices;
        PlatformError error;
    };
    std::optional<EchoFailure> m_echoFailure;
};

} // namespace orvane::platform::pulse
