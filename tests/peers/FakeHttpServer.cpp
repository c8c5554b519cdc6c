#include "FakeHttpServer.h"

#include "platform/Http.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::test {

namespace {

constexpr std::size_t maxLine = 64 * 1024;
constexpr std::size_t maxHeaderBlock = 1024 * 1024;

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

const char* reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool parseSize(std::string_view digits, int base, std::size_t& out)
{
    if (digits.empty() || digits.size() > 15)
        return false;
    std::size_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        value = value * static_cast<std::size_t>(base) + static_cast<std::size_t>(d);
    }
    out = value;
    return true;
}

std::string openSslError(const char* what)
{
    std::string text = std::string("FakeHttpServer: ") + what;
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char reasonText[256];
        ERR_error_string_n(code, reasonText, sizeof reasonText);
        text += std::string(": ") + reasonText;
    }
    ERR_clear_error();
    return text;
}

} // namespace

// The certificate and key, loaded once; each connection makes its own SSL object from it.
struct FakeHttpServer::TlsContext {
    SSL_CTX* context = nullptr;

    explicit TlsContext(const Tls& tls)
    {
        context = SSL_CTX_new(TLS_server_method());
        if (!context)
            throw std::runtime_error(openSslError("SSL_CTX_new"));
        if (SSL_CTX_use_certificate_chain_file(context, tls.certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, tls.privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(context) != 1) {
            const std::string message = openSslError("cannot load the certificate or its key");
            SSL_CTX_free(context);
            throw std::runtime_error(message);
        }
    }
    ~TlsContext() { SSL_CTX_free(context); }
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;
};

struct FakeHttpServer::Connection {
    int fd = -1;        // guarded by the server's mutex once the thread runs; -1 when closed
    SSL* ssl = nullptr; // HTTPS only; the connection's thread only
    std::thread thread;
    std::atomic<bool> done{false};
    std::string buffer; // received, not yet consumed; the connection's thread only

    bool fill()
    {
        char chunk[16 * 1024];
        if (ssl) {
            const int n = SSL_read(ssl, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    }

    bool sendAll(std::string_view data)
    {
        while (!data.empty()) {
            if (ssl) {
                const int n =
                    SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)));
                if (n <= 0)
                    return false;
                data.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // One line without its line end (CRLF, or a bare LF).
    bool readLine(std::string& line)
    {
        for (;;) {
            const auto end = buffer.find('\n');
            if (end != std::string::npos) {
                line.assign(buffer, 0, end);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                buffer.erase(0, end + 1);
                return true;
            }
            if (buffer.size() > maxLine || !fill())
                return false;
        }
    }

    bool readBytes(std::size_t count, std::string& out)
    {
        while (buffer.size() < count) {
            if (!fill())
                return false;
        }
        out.append(buffer, 0, count);
        buffer.erase(0, count);
        return true;
    }
};

std::string FakeHttpServer::Request::path() const
{
    return target.substr(0, target.find('?'));
}

std::string FakeHttpServer::Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (orvane::platform::equalsIgnoringAsciiCase(key, name))
            return value;
    return {};
}

bool FakeHttpServer::Request::hasHeader(std::string_view name) const
{
    for (const auto& header : headers)
        if (orvane::platform::equalsIgnoringAsciiCase(header.first, name))
            return true;
    return false;
}

void FakeHttpServer::Gate::open()
{
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

void FakeHttpServer::Gate::wait()
{
    std::unique_lock lock(m_mutex);
    m_opened.wait(lock, [this] { return m_open; });
}

bool FakeHttpServer::Gate::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

FakeHttpServer::FakeHttpServer() : FakeHttpServer(Handler()) {}

FakeHttpServer::FakeHttpServer(Handler handler) : m_fallback(std::move(handler))
{
    listen();
}

FakeHttpServer::FakeHttpServer(Handler handler, const Tls& tls)
    : m_tls(std::make_unique<TlsContext>(tls)), m_fallback(std::move(handler))
{
    listen();
}

void FakeHttpServer::listen()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error(std::string("FakeHttpServer: socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int saved = errno;
        ::close(m_listenFd);
        throw std::runtime_error(std::string("FakeHttpServer: cannot listen on 127.0.0.1: ") + std::strerror(saved));
    }
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

FakeHttpServer::~FakeHttpServer()
{
    stop();
}

std::string FakeHttpServer::url(std::string_view target) const
{
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + std::string(target);
}

void FakeHttpServer::handle(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

void FakeHttpServer::route(std::string path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes[std::move(path)] = std::move(handler);
}

std::shared_ptr<FakeHttpServer::Gate> FakeHttpServer::makeGate()
{
    auto gate = std::make_shared<Gate>();
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        gate->open();
    m_gates.push_back(gate);
    return gate;
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t FakeHttpServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void FakeHttpServer::stop()
{
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        for (const auto& gate : m_gates)
            gate->open();
        // Shutting the sockets down wakes the threads blocked in accept() and recv().
        ::shutdown(m_listenFd, SHUT_RDWR);
        for (const auto& connection : m_connections)
            if (connection->fd >= 0)
                ::shutdown(connection->fd, SHUT_RDWR);
    }
    m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        connections = std::move(m_connections);
    }
    for (const auto& connection : connections)
        connection->thread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
}

void FakeHttpServer::acceptLoop()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR)
            continue;
        std::lock_guard lock(m_mutex);
        if (fd < 0 || m_stopping) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        reapFinished();
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->thread = std::thread([this, connection] { serve(connection); });
        m_connections.push_back(std::move(connection));
    }
}

// Joins the threads of connections that have closed. Called with the mutex held; a finished thread no
// longer takes it.
void FakeHttpServer::reapFinished()
{
    std::erase_if(m_connections, [](const std::shared_ptr<Connection>& connection) {
        if (!connection->done)
            return false;
        connection->thread.join();
        return true;
    });
}

void FakeHttpServer::serve(const std::shared_ptr<Connection>& connection)
{
    if (m_tls) {
        // OpenSSL writes with write(), which raises SIGPIPE on a connection the client has closed; blocked,
        // the signal stays pending on this thread (and goes with it) and the write fails with EPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        connection->ssl = SSL_new(m_tls->context);
        if (connection->ssl && SSL_set_fd(connection->ssl, connection->fd) == 1 && SSL_accept(connection->ssl) == 1) {
            while (serveOne(*connection)) {
            }
            SSL_shutdown(connection->ssl);
        }
        SSL_free(connection->ssl);
        connection->ssl = nullptr;
        ERR_clear_error();
    } else {
        while (serveOne(*connection)) {
        }
    }
    {
        std::lock_guard lock(m_mutex);
        ::close(connection->fd);
        connection->fd = -1;
    }
    connection->done = true;
}

// Reads one request, records it, answers it. False when the connection is to be closed.
bool FakeHttpServer::serveOne(Connection& connection)
{
    auto refuse = [&](int status) {
        connection.sendAll("HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    };

    Request request;
    std::string line;
    do { // tolerate blank lines before a request line
        if (!connection.readLine(line))
            return false;
    } while (line.empty());
    const auto firstSpace = line.find(' ');
    const auto secondSpace = firstSpace == std::string::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return refuse(400);
    request.method = line.substr(0, firstSpace);
    request.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string version = line.substr(secondSpace + 1);

    std::size_t headerBytes = 0;
    for (;;) {
        if (!connection.readLine(line))
            return false;
        if (line.empty())
            break;
        headerBytes += line.size();
        if (headerBytes > maxHeaderBlock)
            return refuse(431);
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return refuse(400);
        request.headers.emplace_back(std::string(trimmed(std::string_view(line).substr(0, colon))),
                                     std::string(trimmed(std::string_view(line).substr(colon + 1))));
    }

    if (orvane::platform::equalsIgnoringAsciiCase(request.header("Expect"), "100-continue") &&
        !connection.sendAll("HTTP/1.1 100 Continue\r\n\r\n"))
        return false;

    if (orvane::platform::equalsIgnoringAsciiCase(request.header("Transfer-Encoding"), "chunked")) {
        for (;;) {
            std::size_t size = 0;
            if (!connection.readLine(line))
                return false;
            if (!parseSize(trimmed(std::string_view(line).substr(0, line.find(';'))), 16, size))
                return refuse(400);
            if (size == 0)
                break;
            std::string crlf;
            if (!connection.readBytes(size, request.body) || !connection.readLine(crlf))
                return false;
        }
        do { // trailers, up to the blank line
            if (!connection.readLine(line))
                return false;
        } while (!line.empty());
    } else if (request.hasHeader("Content-Length")) {
        std::size_t size = 0;
        if (!parseSize(request.header("Content-Length"), 10, size))
            return refuse(400);
        if (!connection.readBytes(size, request.body))
            return false;
    }

    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    const Response response = answer(request);
    if (response.dropConnection)
        return false;
    if (!response.raw.empty()) {
        connection.sendAll(response.raw);
        return false;
    }

    const std::string connectionHeader = request.header("Connection");
    const bool keepAlive = version == "HTTP/1.1"
                               ? !orvane::platform::equalsIgnoringAsciiCase(connectionHeader, "close")
                               : orvane::platform::equalsIgnoringAsciiCase(connectionHeader, "keep-alive");
    const bool noBody =
        response.status == 204 || response.status == 304 || (response.status >= 100 && response.status < 200);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        if (!orvane::platform::equalsIgnoringAsciiCase(name, "Content-Length"))
            head += name + ": " + value + "\r\n";
    if (!noBody)
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (!connection.sendAll(head))
        return false;
    if (!noBody && request.method != "HEAD" && !connection.sendAll(response.body))
        return false;
    return keepAlive;
}

FakeHttpServer::Response FakeHttpServer::answer(const Request& request)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        auto route = m_routes.find(request.path());
        handler = route != m_routes.end() ? route->second : m_fallback;
    }
    if (!handler)
        return Response{404, {}, {}};
    try {
        return handler(request);
    } catch (const std::exception& e) {
        return Response{500, {{"Content-Type", "text/plain"}}, e.what()};
    }
}

} // namespace orvane::test
