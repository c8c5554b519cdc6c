#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Http.h"

namespace orvane::test {

// An in-memory platform::Http for tests of the system's HTTP clients. The test queues answers; the fake
// records every request it was given and replays the answers.
//
// An answer queued for a URL (the whole URL, compared exactly) is used before one queued for any URL;
// each answer is used once, in the order queued. A request with nothing queued for it fails with a
// transport error that names it. sendAsync() records the request and picks its answer at once, then
// posts the completion on the installed main loop (in tests the ManualMainLoop, so it runs on the
// test's next runUntilIdle()). Thread-safe.
class ScriptedHttp final : public platform::Http {
public:
    void respond(const std::string& url, platform::HttpResponse response);
    void fail(const std::string& url, platform::HttpError error);
    void respondNext(platform::HttpResponse response);
    void failNext(platform::HttpError error);

    // Every request received, in order.
    std::vector<platform::HttpRequest> requests() const;
    // Queued answers not used yet.
    std::size_t remaining() const;

    platform::HttpResult send(const platform::HttpRequest& request) override;
    void sendAsync(platform::HttpRequest request, std::function<void(platform::HttpResult)> completion) override;

private:
    platform::HttpResult take(const platform::HttpRequest& request);

    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<platform::HttpResult>> m_byURL;
    std::deque<platform::HttpResult> m_inOrder;
    std::vector<platform::HttpRequest> m_requests;
};

} // namespace orvane::test
