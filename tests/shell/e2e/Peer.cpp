// The servers the end-to-end tests of the self-test options talk to, run as a process of their own:
//
//   orvane_e2e_peer rewrite PORT CONTENT READY-FILE
//       a chat-completions server (FakeRewriteServer) reached on 127.0.0.1:PORT, answering every chat with
//       CONTENT as the rewritten text; orvane's rewrite server has a fixed port, so a relay on PORT
//       forwards each connection to the fake server's own port.
//   orvane_e2e_peer http STATUS READY-FILE
//       an HTTP server (FakeHttpServer) on a port the kernel picks, answering every request with STATUS
//       and an empty JSON object.
//
// Once it listens it writes READY-FILE (atomically): the URL to reach it at, "http://127.0.0.1:PORT". It
// serves until SIGTERM or SIGINT, then prints every request it received, one line each ("<method>
// <target> <body>", line breaks in the body turned into spaces), and exits 0. Exits 1 when it cannot
// listen.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FakeHttpServer.h"
#include "FakeRewriteServer.h"

using namespace orvane::test;

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Forwards every connection to 127.0.0.1:from to 127.0.0.1:to, byte for byte in both directions, one
// thread per connection. An end that closes its sending side has that passed on to the other end; the
// connection ends when both sides have. stop() (or the destructor) closes the listener and every
// connection and joins the threads.
class Relay {
public:
    Relay(int from, int to) : m_to(to)
    {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        sockaddr_in address = loopback(from);
        if (m_listenFd < 0 || ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
            ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listenFd, 16) != 0) {
            const int saved = errno;
            if (m_listenFd >= 0)
                ::close(m_listenFd);
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(from) + ": " +
                                     std::strerror(saved));
        }
        m_acceptThread = std::thread([this] { acceptLoop(); });
    }
    ~Relay() { stop(); }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_stopping = true;
            for (const int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        ::shutdown(m_listenFd, SHUT_RDWR);
        m_acceptThread.join();
        ::close(m_listenFd);
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    void acceptLoop()
    {
        for (;;) {
            const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = loopback(m_to);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                if (server >= 0)
                    ::close(server);
                ::close(client);
                continue;
            }
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                ::close(server);
                ::close(client);
                return;
            }
            m_open.push_back(client);
            m_open.push_back(server);
            m_threads.emplace_back([this, client, server] { pump(client, server); });
        }
    }

    void pump(int a, int b)
    {
        const int ends[2] = {a, b};
        bool open[2] = {true, true}; // whether each end may still send
        char buffer[16384];
        bool broken = false;
        while ((open[0] || open[1]) && !broken) {
            // An end that has stopped sending is left out: poll would report its hang-up again and again.
            pollfd fds[2] = {{open[0] ? a : -1, POLLIN, 0}, {open[1] ? b : -1, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2 && !broken; ++i) {
                if (!open[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::read(ends[i], buffer, sizeof buffer);
                if (got <= 0) {
                    open[i] = false;
                    ::shutdown(ends[1 - i], SHUT_WR);
                    broken = got < 0;
                    continue;
                }
                broken = !sendAll(ends[1 - i], buffer, static_cast<std::size_t>(got));
            }
        }
        std::lock_guard lock(m_mutex);
        std::erase(m_open, a);
        std::erase(m_open, b);
        ::close(a);
        ::close(b);
    }

    static bool sendAll(int fd, const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    int m_listenFd = -1;
    int m_to = 0;
    std::thread m_acceptThread;
    std::mutex m_mutex;
    bool m_stopping = false;
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
};

bool writeReadyFile(const std::string& path, const std::string& url)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << url << '\n';
        if (!file.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

void printRequests(const std::vector<FakeHttpServer::Request>& requests)
{
    for (const auto& request : requests) {
        std::string body = request.body;
        for (char& c : body)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::printf("%s %s %s\n", request.method.c_str(), request.target.c_str(), body.c_str());
    }
    std::fflush(stdout);
}

std::optional<int> number(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535)
        return std::nullopt;
    return static_cast<int>(value);
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s rewrite PORT CONTENT READY-FILE\n       %s http STATUS READY-FILE\n", program,
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage(argv[0]);
    const std::string mode = argv[1];
    const bool rewrite = mode == "rewrite" && argc == 5;
    if (!rewrite && !(mode == "http" && argc == 4))
        return usage(argv[0]);
    const std::optional<int> value = number(argv[2]);
    if (!value)
        return usage(argv[0]);

    // The servers' threads inherit the blocked signals, so that only sigwait below receives them.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);

    try {
        std::unique_ptr<FakeRewriteServer> chat;
        std::unique_ptr<Relay> relay;
        std::unique_ptr<FakeHttpServer> http;
        std::string url;
        if (rewrite) {
            chat = std::make_unique<FakeRewriteServer>();
            chat->answer(FakeRewriteServer::path, FakeRewriteServer::completion(argv[3]));
            relay = std::make_unique<Relay>(*value, chat->port());
            url = "http://127.0.0.1:" + std::to_string(*value);
        } else {
            const int status = *value;
            http = std::make_unique<FakeHttpServer>([status](const FakeHttpServer::Request&) {
                return FakeHttpServer::Response{status, {{"Content-Type", "application/json"}}, "{}"};
            });
            url = http->url("");
        }
        if (!writeReadyFile(argv[argc - 1], url)) {
            std::fprintf(stderr, "cannot write %s\n", argv[argc - 1]);
            return 1;
        }
        int signal = 0;
        sigwait(&quit, &signal);
        if (relay)
            relay->stop();
        printRequests(chat ? chat->requests() : http->requests());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
