#include "FakeLocalServer.h"

namespace orvane::test {

FakeLocalServer::FakeLocalServer() : m_gate(m_http.makeGate())
{
    m_standing["/v1/models"] = Reply{200, R"({"object":"list","data":[{"id":"fake-model"}]})"};
    m_http.handle([this](const FakeHttpServer::Request& request) { return respond(request); });
}

void FakeLocalServer::answer(const std::string& path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_standing[path] = std::move(reply);
}

void FakeLocalServer::queue(const std::string& path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_queued[path].push_back(std::move(reply));
}

std::vector<FakeHttpServer::Request> FakeLocalServer::requests(const std::string& path) const
{
    std::vector<FakeHttpServer::Request> out;
    for (auto& request : m_http.requests())
        if (request.path() == path)
            out.push_back(std::move(request));
    return out;
}

FakeHttpServer::Response FakeLocalServer::respond(const FakeHttpServer::Request& request)
{
    Reply reply{404, R"({"error":"not found"})"};
    {
        std::lock_guard lock(m_mutex);
        const std::string path = request.path();
        if (auto queued = m_queued.find(path); queued != m_queued.end() && !queued->second.empty()) {
            reply = std::move(queued->second.front());
            queued->second.pop_front();
        } else if (auto standing = m_standing.find(path); standing != m_standing.end()) {
            reply = standing->second;
        }
    }
    if (reply.hold)
        m_gate->wait();
    if (reply.drop)
        return FakeHttpServer::Response::drop();
    FakeHttpServer::Response response{reply.status, {}, std::move(reply.body)};
    if (!reply.contentType.empty())
        response.headers.emplace_back("Content-Type", reply.contentType);
    return response;
}

} // namespace orvane::test
