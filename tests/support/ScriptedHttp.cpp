#include "ScriptedHttp.h"

#include <utility>

#include "platform/Platform.h"

namespace orvane::test {

using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpResult;

void ScriptedHttp::respond(const std::string& url, HttpResponse response)
{
    std::lock_guard lock(m_mutex);
    m_byURL[url].emplace_back(std::move(response));
}

void ScriptedHttp::fail(const std::string& url, HttpError error)
{
    std::lock_guard lock(m_mutex);
    m_byURL[url].push_back(HttpResult::failure(std::move(error)));
}

void ScriptedHttp::respondNext(HttpResponse response)
{
    std::lock_guard lock(m_mutex);
    m_inOrder.emplace_back(std::move(response));
}

void ScriptedHttp::failNext(HttpError error)
{
    std::lock_guard lock(m_mutex);
    m_inOrder.push_back(HttpResult::failure(std::move(error)));
}

std::vector<HttpRequest> ScriptedHttp::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t ScriptedHttp::remaining() const
{
    std::lock_guard lock(m_mutex);
    std::size_t count = m_inOrder.size();
    for (const auto& entry : m_byURL)
        count += entry.second.size();
    return count;
}

HttpResult ScriptedHttp::take(const HttpRequest& request)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    auto pop = [](std::deque<HttpResult>& queue) {
        HttpResult next = std::move(queue.front());
        queue.pop_front();
        return next;
    };
    if (auto it = m_byURL.find(request.url); it != m_byURL.end() && !it->second.empty())
        return pop(it->second);
    if (!m_inOrder.empty())
        return pop(m_inOrder);
    return HttpResult::failure(HttpError{HttpError::Kind::transport,
                                         "ScriptedHttp: nothing queued for " + request.method + " " + request.url});
}

HttpResult ScriptedHttp::send(const HttpRequest& request)
{
    return take(request);
}

void ScriptedHttp::sendAsync(HttpRequest request, std::function<void(HttpResult)> completion)
{
    HttpResult result = take(request);
    platform::mainLoop().post([completion = std::move(completion), result = std::move(result)]() mutable {
        if (completion)
            completion(std::move(result));
    });
}

} // namespace orvane::test
