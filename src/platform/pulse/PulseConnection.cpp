#include "platform/pulse/PulseConnection.h"

#include <sys/time.h>

#include "platform/Platform.h"

namespace orvane::platform::pulse {

PlatformError makeError(int code)
{
    const char* text = pa_strerror(code);
    return PlatformError{"PulseAudio", code, text ? text : "Unknown error code"};
}

namespace {

// A query's answer, filled by its callback on the loop's thread while the asking thread waits.
struct SourceQuery {
    pa_threaded_mainloop* loop;
    std::optional<SourceDescription> found;
};

struct NameQuery {
    pa_threaded_mainloop* loop;
    std::string name;
    std::string sink; // the default sink's name
};

struct IndexQuery {
    pa_threaded_mainloop* loop;
    std::uint32_t index = PA_INVALID_INDEX;
};

SourceDescription describe(const pa_source_info& info)
{
    SourceDescription source;
    source.name = info.name ? info.name : "";
    source.description = info.description ? info.description : "";
    if (const char* master = pa_proplist_gets(info.proplist, "device.master_device"))
        source.masterDevice = master;
    if (info.monitor_of_sink != PA_INVALID_INDEX && info.monitor_of_sink_name)
        source.monitorOfSink = info.monitor_of_sink_name;
    source.sampleFormat = info.sample_spec;
    source.channelMap = info.channel_map;
    source.ownerModule = info.owner_module;
    return source;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SourceQuery*>(userdata);
    if (info && eol == 0)
        query->found = describe(*info);
    pa_threaded_mainloop_signal(query->loop, 0);
}

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<NameQuery*>(userdata);
    if (info && info->default_source_name)
        query->name = info->default_source_name;
    if (info && info->default_sink_name)
        query->sink = info->default_sink_name;
    pa_threaded_mainloop_signal(query->loop, 0);
}

void onIndex(pa_context*, std::uint32_t index, void* userdata)
{
    auto* query = static_cast<IndexQuery*>(userdata);
    query->index = index;
    pa_threaded_mainloop_signal(query->loop, 0);
}

void onSuccess(pa_context*, int, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

// A module argument value in double quotes, so that a source name cannot add arguments of its own.
std::string quotedArgument(const std::string& value)
{
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

PulseConnection::Lock::Lock(PulseConnection& connection)
{
    pa_threaded_mainloop* loop = connection.startedLoop();
    if (loop && !pa_threaded_mainloop_in_thread(loop)) {
        pa_threaded_mainloop_lock(loop);
        m_loop = loop;
    }
}

PulseConnection::Lock::~Lock()
{
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}

bool PulseConnection::started()
{
    std::lock_guard guard(m_startMutex);
    return m_loop != nullptr;
}

pa_threaded_mainloop* PulseConnection::startedLoop()
{
    std::lock_guard guard(m_startMutex);
    if (m_loop || m_loopFailed)
        return m_loop;
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) {
        m_loopFailed = true;
        return nullptr;
    }
    pa_threaded_mainloop_set_name(loop, "orvane-pulse");
    m_loop = loop; // set before the thread starts: its callbacks read it
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        m_loop = nullptr;
        m_loopFailed = true;
    }
    return m_loop;
}

bool PulseConnection::inLoopThread()
{
    std::lock_guard guard(m_startMutex);
    return m_loop && pa_threaded_mainloop_in_thread(m_loop);
}

void PulseConnection::unloadEchoCanceller()
{
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY && m_echoModule != PA_INVALID_INDEX)
        waitForOperation(pa_context_unload_module(m_context, m_echoModule, onSuccess, m_loop));
    m_echoModule = PA_INVALID_INDEX;
}

PulseConnection::~PulseConnection()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    unloadEchoCanceller();
    resetContext();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseConnection::waitUntil(const std::function<bool()>& done)
{
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } deadline{m_loop};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(requestTimeoutSeconds * PA_USEC_PER_SEC));
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* d = static_cast<Deadline*>(userdata);
            d->passed = true;
            pa_threaded_mainloop_signal(d->loop, 0);
        },
        &deadline);
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(m_loop);
    api->time_free(timer);
    return done();
}

std::optional<PlatformError> PulseConnection::waitForOperation(pa_operation* operation)
{
    if (!operation)
        return makeError(m_context ? pa_context_errno(m_context) : PA_ERR_BADSTATE);
    const bool finished = waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    const bool completed = finished && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (completed)
        return std::nullopt;
    if (!finished)
        return makeError(PA_ERR_TIMEOUT);
    const int code = m_context ? pa_context_errno(m_context) : PA_ERR_BADSTATE;
    return makeError(code != PA_OK ? code : PA_ERR_KILLED);
}

void PulseConnection::resetContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_subscribed = false;
    // A module index means nothing on another connection (a restarted server hands the same numbers out
    // again), so a canceller loaded before is no longer ours to unload.
    m_echoModule = PA_INVALID_INDEX;
    m_echoFailure.reset();
    m_knownDefault.reset();
    m_routeQueryActive = false;
    m_routeQueryStale = false;
}

Result<pa_context*, PlatformError> PulseConnection::connect()
{
    if (!m_loop)
        return Result<pa_context*, PlatformError>::failure(makeError(PA_ERR_BADSTATE));
    if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        resetContext();
    if (!m_context) {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Orvane");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "orvane");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Orvane", properties);
        pa_proplist_free(properties);
        if (!m_context)
            return Result<pa_context*, PlatformError>::failure(makeError(PA_ERR_INTERNAL));
        pa_context_set_state_callback(m_context, onContextState, this);
        pa_context_set_subscribe_callback(m_context, onEvent, this);
        // No autospawn: a missing server is reported, not started behind the user's back.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            const int code = pa_context_errno(m_context);
            resetContext();
            return Result<pa_context*, PlatformError>::failure(
                makeError(code != PA_OK ? code : PA_ERR_CONNECTIONREFUSED));
        }
    }
    waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        const bool failed = !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
        const int code = pa_context_errno(m_context);
        resetContext();
        if (!failed)
            return Result<pa_context*, PlatformError>::failure(makeError(PA_ERR_TIMEOUT));
        return Result<pa_context*, PlatformError>::failure(makeError(code != PA_OK ? code : PA_ERR_CONNECTIONREFUSED));
    }
    if (m_capturingEngines > 0 && !m_subscribed)
        setSubscription(true);
    return m_context;
}

void PulseConnection::onContextState(pa_context*, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    pa_threaded_mainloop_signal(connection->m_loop, 0);
}

Result<std::string, PlatformError> PulseConnection::defaultSourceName()
{
    NameQuery query{m_loop, {}, {}};
    if (auto error = waitForOperation(pa_context_get_server_info(m_context, onServerInfo, &query)))
        return Result<std::string, PlatformError>::failure(*error);
    if (query.name.empty())
        return Result<std::string, PlatformError>::failure(makeError(PA_ERR_NOENTITY));
    return query.name;
}

Result<SourceDescription, PlatformError> PulseConnection::sourceByName(const std::string& name)
{
    SourceQuery query{m_loop, std::nullopt};
    pa_operation* operation = pa_context_get_source_info_by_name(m_context, name.c_str(), onSourceInfo, &query);
    if (auto error = waitForOperation(operation); error && !query.found)
        return Result<SourceDescription, PlatformError>::failure(*error);
    if (!query.found)
        return Result<SourceDescription, PlatformError>::failure(makeError(PA_ERR_NOENTITY));
    return *query.found;
}

Result<SourceDescription, PlatformError> PulseConnection::userDefaultSource()
{
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return Result<SourceDescription, PlatformError>::failure(makeError(PA_ERR_BADSTATE));
    auto name = defaultSourceName();
    if (!name)
        return Result<SourceDescription, PlatformError>::failure(name.error());
    auto source = sourceByName(name.value());
    if (!source)
        return source;
    // The route watch compares with the default source as it was when capture began; while engines
    // capture, only the watch itself moves it on, so that no other query swallows a change.
    if (m_capturingEngines == 0)
        m_knownDefault =
            Default{source.value().name, source.value().sampleFormat.rate, source.value().sampleFormat.channels};
    // A user who picked the echo-cancelled source as the default means the microphone behind it.
    if (source.value().name == echoCancelSourceName && !source.value().masterDevice.empty())
        return sourceByName(source.value().masterDevice);
    return source;
}

Result<SourceDescription, PlatformError> PulseConnection::echoCancelled(const SourceDescription& master)
{
    auto existing = sourceByName(echoCancelSourceName);
    if (existing) {
        if (existing.value().masterDevice == master.name)
            return existing;
        if (m_echoModule == PA_INVALID_INDEX || existing.value().ownerModule != m_echoModule) {
            PlatformError error = makeError(PA_ERR_EXIST);
            error.description += ": " + std::string(echoCancelSourceName) + " filters another source";
            return Result<SourceDescription, PlatformError>::failure(error);
        }
        // Ours, but on the microphone the user switched away from: load it again on the new one.
        waitForOperation(pa_context_unload_module(m_context, m_echoModule, onSuccess, m_loop));
        m_echoModule = PA_INVALID_INDEX;
    }
    // WebRTC's echo canceller alone. Its other stages each cost the recogniser words, measured on the
    // librivox recordings played into a microphone (25.4 % word errors raw and through the canceller
    // alone): the noise suppression 46 %, the high-pass filter 30 %, the digital gain 28 %, and the analog
    // gain control 72 % - that one also turns the microphone's own volume down for every application, and
    // leaves it there.
    const std::string arguments = "source_name=" + std::string(echoCancelSourceName) +
                                  " source_master=" + quotedArgument(master.name) +
                                  " aec_method=webrtc aec_args=\"analog_gain_control=0 digital_gain_control=0 "
                                  "noise_suppression=0 high_pass_filter=0\"";
    // A failure is the same for as long as the microphone and the output stay what they are: it is asked
    // once and remembered.
    NameQuery server{m_loop, {}, {}};
    waitForOperation(pa_context_get_server_info(m_context, onServerInfo, &server));
    const std::string devices = master.name + "\n" + server.sink;
    if (m_echoFailure && m_echoFailure->devices == devices)
        return Result<SourceDescription, PlatformError>::failure(m_echoFailure->error);
    m_echoFailure.reset();

    IndexQuery query{m_loop};
    std::optional<PlatformError> error =
        waitForOperation(pa_context_load_module(m_context, "module-echo-cancel", arguments.c_str(), onIndex, &query));
    if (!error && query.index == PA_INVALID_INDEX) {
        const int code = pa_context_errno(m_context);
        error = makeError(code != PA_OK ? code : PA_ERR_MODINITFAILED);
    }
    if (error) {
        // The server says only that the module did not start; the one reason that comes from the devices
        // themselves is named here.
        if (!master.monitorOfSink.empty() && master.monitorOfSink == server.sink)
            error->description += ": echo cannot be cancelled between a sink and its monitor (" + master.name +
                                  " is the monitor of " + server.sink + ")";
        if (error->code != PA_ERR_TIMEOUT)
            m_echoFailure = EchoFailure{devices, *error};
        return Result<SourceDescription, PlatformError>::failure(*error);
    }
    m_echoModule = query.index;
    return sourceByName(echoCancelSourceName);
}

Result<SourceDescription, PlatformError>
PulseConnection::captureSource(bool voiceProcessing, std::optional<PlatformError>* voiceProcessingError)
{
    auto source = userDefaultSource();
    if (!source || !voiceProcessing)
        return source;
    auto filtered = echoCancelled(source.value());
    if (filtered)
        return filtered;
    if (voiceProcessingError)
        *voiceProcessingError = filtered.error();
    return source;
}

void PulseConnection::setSubscription(bool on)
{
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    const auto mask =
        on ? static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE)
           : PA_SUBSCRIPTION_MASK_NULL;
    if (pa_operation* operation = pa_context_subscribe(m_context, mask, nullptr, nullptr))
        pa_operation_unref(operation);
    m_subscribed = on;
}

void PulseConnection::engineStarted()
{
    if (++m_capturingEngines == 1)
        setSubscription(true);
}

void PulseConnection::engineStopped()
{
    if (m_capturingEngines > 0 && --m_capturingEngines == 0)
        setSubscription(false);
}

void PulseConnection::onEvent(pa_context* context, pa_subscription_event_type_t, std::uint32_t, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    if (connection->m_capturingEngines == 0)
        return;
    // One query at a time: events that come while one is in flight mark its answer stale, and one fresh
    // query follows it, so a burst of events costs two queries, not two per event.
    if (connection->m_routeQueryActive) {
        connection->m_routeQueryStale = true;
        return;
    }
    connection->m_routeQueryActive = true;
    connection->m_routeQueryStale = false;
    connection->m_routeAnswer.reset();
    if (pa_operation* operation = pa_context_get_server_info(context, onRouteServerInfo, self))
        pa_operation_unref(operation);
    else
        connection->m_routeQueryActive = false;
}

void PulseConnection::onRouteServerInfo(pa_context* context, const pa_server_info* info, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    if (!info || connection->m_routeQueryStale) {
        connection->finishRouteQuery(std::nullopt);
        return;
    }
    // No default source at all is a route too (the last microphone went away).
    if (!info->default_source_name || !*info->default_source_name) {
        connection->finishRouteQuery(Default{});
        return;
    }
    if (pa_operation* operation =
            pa_context_get_source_info_by_name(context, info->default_source_name, onRouteSourceInfo, self))
        pa_operation_unref(operation);
    else
        connection->finishRouteQuery(std::nullopt);
}

void PulseConnection::onRouteSourceInfo(pa_context*, const pa_source_info* info, int eol, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    if (info && eol == 0) {
        connection->m_routeAnswer = Default{info->name, info->sample_spec.rate, info->sample_spec.channels};
        return;
    }
    connection->finishRouteQuery(connection->m_routeAnswer);
}

// A query that failed (nullopt) tells nothing; a stale one is asked again.
void PulseConnection::finishRouteQuery(const std::optional<Default>& answer)
{
    m_routeQueryActive = false;
    if (m_routeQueryStale) {
        if (m_capturingEngines > 0)
            onEvent(m_context, PA_SUBSCRIPTION_EVENT_CHANGE, PA_INVALID_INDEX, this);
        return;
    }
    if (answer)
        noteDefault(*answer);
}

void PulseConnection::noteDefault(const Default& current)
{
    const bool changed = m_knownDefault && *m_knownDefault != current;
    m_knownDefault = current;
    if (changed && m_capturingEngines > 0)
        platform::mainLoop().post([] { platform::notifications().post(Audio::configurationChanged); });
}

} // namespace orvane::platform::pulse
