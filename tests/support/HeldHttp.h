#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "platform/Http.h"

namespace orvane::test {

// A blocking HTTP client that answers every request 200 with one body, but only once the test releases
// it, whatever the request's time-out: a server too slow for its caller's wait.
class HeldHttp final : public platform::Http {
public:
    explicit HeldHttp(std::string body = "{}") : m_body(std::move(body)) {}

    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    platform::HttpResult send(const platform::HttpRequest&) override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_released; });
        return platform::HttpResponse{200, {}, m_body};
    }
    void sendAsync(platform::HttpRequest, std::function<void(platform::HttpResult)>) override
    {
        ADD_FAILURE() << "the caller blocks; it never sends asynchronously";
    }

private:
    std::string m_body;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

} // namespace orvane::test
