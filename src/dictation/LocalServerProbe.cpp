// Whether a local server answers: the bounded probe and the cache of its last outcome per endpoint.
#include "dictation/LocalServer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "dictation/LocalServerInternal.h"
#include "platform/Platform.h"

namespace orvane::LocalServer {

using namespace internal;

namespace {

constexpr double kProbeRequestTimeout = 0.6;
constexpr auto kProbeWait = std::chrono::milliseconds(800);

struct ProbeEntry {
    bool ok = false;
    double at = 0.0; // platform::clock().now() when the probe ended
};

// The cache of the last probe per endpoint id. It is never destroyed: a probe thread or a poll may still
// run while the process exits.
struct ProbeCache {
    std::mutex lock; // guards lastProbe; never held while a probe runs
    std::map<std::string, ProbeEntry, std::less<>> lastProbe;
};

ProbeCache& cache()
{
    static auto* c = new ProbeCache;
    return *c;
}

} // namespace

// ---- liveness --------------------------------------------------------------------------------------

bool probe(const Endpoint& endpoint)
{
    const int port = portOf(endpoint);
    platform::HttpRequest request;
    request.method = "GET";
    request.url = baseURL(port) + "/v1/models";
    request.timeoutSeconds = kProbeRequestTimeout;

    // The request runs on a thread of its own so that the wait is bounded whatever the HTTP client does;
    // an answer that comes after the wait has given up lands in `answer` and changes nothing. The GET
    // carries nothing of the user's, so the owner of the listener is checked while it runs: the server
    // counts as running only when both say so.
    struct Answer {
        std::mutex mutex;
        std::condition_variable arrived;
        bool done = false;
        bool ok = false;
    };
    auto answer = std::make_shared<Answer>();
    std::shared_ptr<platform::Http> http = platform::services().http;
    if (!http)
        platform::http(); // reports the missing service and stops
    const auto giveUp = std::chrono::steady_clock::now() + kProbeWait;
    try {
        std::thread([answer, http = std::move(http), request = std::move(request)] {
            const auto result = http->send(request);
            const bool ok = result && isSuccess(result.value().status);
            std::lock_guard lock(answer->mutex);
            answer->done = true;
            answer->ok = ok;
            answer->arrived.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    if (!listenerIsOurs(port))
        return false;
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait_until(lock, giveUp, [&] { return answer->done; });
    return answer->done && answer->ok;
}

bool isRunning(std::string_view id, double maxAge)
{
    const Endpoint* e = knownEndpoint(id);
    if (!e)
        return false;
    ProbeCache& c = cache();
    {
        std::lock_guard lock(c.lock);
        const auto it = c.lastProbe.find(id);
        if (it != c.lastProbe.end() && platform::clock().now() - it->second.at < maxAge)
            return it->second.ok;
    }
    const bool ok = probe(*e);
    const double at = platform::clock().now();
    std::lock_guard lock(c.lock);
    c.lastProbe.insert_or_assign(std::string(id), ProbeEntry{ok, at});
    return ok;
}

void forgetProbe(std::string_view id)
{
    ProbeCache& c = cache();
    std::lock_guard lock(c.lock);
    if (const auto it = c.lastProbe.find(id); it != c.lastProbe.end())
        c.lastProbe.erase(it);
}

} // namespace orvane::LocalServer
