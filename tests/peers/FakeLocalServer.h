#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeHttpServer.h"

namespace orvane::test {

// A local server on 127.0.0.1 (a port the kernel picks) whose answers the test scripts per path. It
// answers GET /v1/models with 200 and a model list unless the test scripts that path too, and 404 for a
// path it has no script for. Thread-safe; handlers run on the server's connection threads.
class FakeLocalServer {
public:
    // One scripted answer.
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        bool drop = false; // close the connection without answering
        bool hold = false; // answer only once release() was called (or the server stops): a slow server
    };

    FakeLocalServer();
    // The server stops before the members its handler reads are gone.
    virtual ~FakeLocalServer() { m_http.stop(); }
    FakeLocalServer(const FakeLocalServer&) = delete;
    FakeLocalServer& operator=(const FakeLocalServer&) = delete;

    int port() const { return m_http.port(); }
    // The standing answer for a path (the target without its query), used whenever nothing is queued.
    void answer(const std::string& path, Reply reply);
    // An answer used once, for the next request to that path, before the standing one.
    void queue(const std::string& path, Reply reply);
    // Lets every held answer go, now and from now on.
    void release() { m_gate->open(); }
    // Closes the port: connecting to it is refused from now on.
    void stop() { m_http.stop(); }

    // Every request so far, in arrival order; and those to one path.
    std::vector<FakeHttpServer::Request> requests() const { return m_http.requests(); }
    std::vector<FakeHttpServer::Request> requests(const std::string& path) const;

    FakeHttpServer& http() { return m_http; }

private:
    FakeHttpServer::Response respond(const FakeHttpServer::Request& request);

    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_standing;
    std::map<std::string, std::deque<Reply>> m_queued;
    FakeHttpServer m_http;
    std::shared_ptr<FakeHttpServer::Gate> m_gate;
};

} // namespace orvane::test
