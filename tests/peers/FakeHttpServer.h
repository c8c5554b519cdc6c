#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::test {

// A real HTTP/1.1 server on 127.0.0.1, on a port the kernel picks, for tests of the system's HTTP clients.
// It listens from construction until stop() or the destructor, with one thread accepting and one thread
// per connection (keep-alive connections are served until the client closes them). Given a certificate
// and its key it speaks HTTPS instead (OpenSSL); a connection whose TLS handshake fails is closed before
// any request is read, so nothing is recorded for it.
//
// Handlers run on the connection's thread, so a handler may block, e.g. on a Gate the test opens once
// the client has given up. Requests are recorded before their handler runs. Request bodies may come with
// Content-Length or chunked; answers always carry Content-Length.
class FakeHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;                                       // path and query, as sent
        std::vector<std::pair<std::string, std::string>> headers; // in order, names as sent, values trimmed
        std::string body;

        std::string path() const; // the target without its query
        // The first header of that name, compared without regard to case; empty when absent.
        std::string header(std::string_view name) const;
        bool hasHeader(std::string_view name) const;
    };

    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers; // Content-Length is added
        std::string body;
        bool dropConnection = false; // close the connection without answering
        std::string raw{};           // when not empty: sent as it is instead of an answer, then the connection closes

        static Response drop()
        {
            Response r;
            r.dropConnection = true;
            return r;
        }
        static Response rawBytes(std::string bytes)
        {
            Response r;
            r.raw = std::move(bytes);
            return r;
        }
    };

    using Handler = std::function<Response(const Request&)>;

    // The server's side of HTTPS: PEM files of its certificate (chain) and private key.
    struct Tls {
        std::string certificateFile;
        std::string privateKeyFile;
    };

    // A latch: wait() returns once open() was called. The server opens every gate it made when it stops,
    // so a test that fails half-way never hangs in the server's destructor.
    class Gate {
    public:
        void open();
        void wait();
        bool isOpen() const;

    private:
        mutable std::mutex m_mutex;
        std::condition_variable m_opened;
        bool m_open = false;
    };

    // Binds 127.0.0.1:0 and starts serving; throws std::runtime_error when it cannot (or, for HTTPS, when
    // the certificate or key cannot be loaded).
    FakeHttpServer();
    explicit FakeHttpServer(Handler handler);
    FakeHttpServer(Handler handler, const Tls& tls);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" ("https://" when serving HTTPS) followed by the target, e.g. url("/v1/models").
    std::string url(std::string_view target = "/") const;

    // The handler for requests whose path has no route of its own. Without one, the answer is 404.
    void handle(Handler handler);
    // The handler for one path (the target without its query), any method.
    void route(std::string path, Handler handler);
    std::shared_ptr<Gate> makeGate();

    // Every request received so far, in arrival order.
    std::vector<Request> requests() const;
    std::size_t requestCount() const;

    // Stops listening, closes every connection and joins every thread; opens every gate first. After
    // this, connecting to port() is refused. Idempotent; the destructor calls it.
    void stop();

private:
    struct Connection;
    struct TlsContext;

    void listen();
    void acceptLoop();
    void serve(const std::shared_ptr<Connection>& connection);
    bool serveOne(Connection& connection);
    Response answer(const Request& request);
    void reapFinished();

    int m_listenFd = -1;
    int m_port = 0;
    std::unique_ptr<TlsContext> m_tls; // set for HTTPS; read-only once serving
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    bool m_stopping = false;
    Handler m_fallback;
    std::map<std::string, Handler> m_routes;
    std::vector<Request> m_requests;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<std::shared_ptr<Gate>> m_gates;
};

} // namespace orvane::test
