#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "FakeHttpServer.h"
#include "HeldHttp.h"
#include "LogSince.h"
#include "TestPlatform.h"
#include "Waiting.h"
#include "models/ModelInstall.h"
#include "platform/curl/CurlHttp.h"

using namespace orvane;
using test::FakeHttpServer;
using test::HeldHttp;
using test::waitUntil;
using Phase = ModelInstall::InstallState::Phase;
using State = ModelInstall::InstallState;

namespace {

const std::string turbo = "mlx-community/whisper-large-v3-turbo";

State state(Phase phase, std::int64_t bytes = 0, std::int64_t total = 0, std::optional<std::string> error = {})
{
    return State{phase, bytes, total, std::move(error)};
}

// A request's answer in a form tests compare: the state, or nothing.
std::optional<State> stateOf(const Result<State, std::string>& reply)
{
    return reply ? std::optional<State>(reply.value()) : std::nullopt;
}

// Why a request gave no state; "<a state>" when it gave one.
std::string reasonOf(const Result<State, std::string>& reply)
{
    return reply ? "<a state>" : reply.error();
}

// The real HTTP client against a fake transcription server on 127.0.0.1.
class ModelInstallTest : public ::testing::Test {
protected:
    ModelInstallTest()
    {
        platform.services().http = platform::makeCurlHttp();
        platform.apply();
    }

    void answer(int status, std::string body)
    {
        server.handle([status, body](const FakeHttpServer::Request&) {
            return FakeHttpServer::Response{status, {{"Content-Type", "application/json"}}, body};
        });
    }

    std::string base() const { return server.url(""); }

    test::TestPlatform platform;
    FakeHttpServer server;
};

// A listener on 127.0.0.1 of another user (nobody, 65534), in a child process that dropped root to make
// it; it answers every connection with a model list. Only a test running as root can make one.
class OtherUsersServer {
public:
    OtherUsersServer()
    {
        int ports[2];
        if (::pipe(ports) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls from here on.
            ::close(ports[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                ::_exit(1);
            const int port = ntohs(address.sin_port);
            if (::write(ports[1], &port, sizeof port) != sizeof port)
                ::_exit(1);
            static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 32\r\n"
                                        "Connection: close\r\n\r\n{\"data\":[{\"id\":\"someone-else\"}]}";
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                if (client >= 0) {
                    char request[4096];
                    (void)!::read(client, request, sizeof request);
                    (void)!::write(client, reply, sizeof reply - 1);
                    ::close(client);
                }
            }
        }
        ::close(ports[1]);
        if (m_pid > 0 && ::read(ports[0], &m_port, sizeof m_port) != sizeof m_port)
            m_port = 0;
        ::close(ports[0]);
    }
    ~OtherUsersServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    OtherUsersServer(const OtherUsersServer&) = delete;
    OtherUsersServer& operator=(const OtherUsersServer&) = delete;

    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace

// The launch-time engine choice and the model browser ask the transcription server only when its listener
// is this user's: another user's would otherwise choose the engine or hear which model to install.
TEST_F(ModelInstallTest, AnotherUsersListenerIsNeverAsked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a listener of another user";
    OtherUsersServer other;
    ASSERT_GT(other.port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(other.port());
    test::LogSince log("another user's listener");
    EXPECT_EQ(ModelInstall::servedModel(5, address), std::nullopt);
    EXPECT_EQ(reasonOf(ModelInstall::request(turbo, "POST", 5, address)),
              "no answer: no server of this user's listens on its port");
    EXPECT_EQ(log.lines(), std::vector<std::string>(2, "local server on port " + std::to_string(other.port()) +
                                                           " belongs to uid 65534; not using it"));
}

TEST_F(ModelInstallTest, ServedModelIsTheFirstEntrysIdWhateverTheStatus)
{
    const struct {
        int status;
        const char* body;
        std::optional<std::string> served;
    } cases[] = {
        {200, R"({"object":"list","data":[{"id":"mlx-community/whisper-large-v3-turbo"},{"id":"other"}]})", turbo},
        {500, R"({"data":[{"id":"x","created":1}]})", "x"},
        {200, R"({"data":[]})", std::nullopt},
        {200, R"({"data":{"id":"x"}})", std::nullopt},
        {200, R"({"data":[{"id":"x"},3]})", std::nullopt}, // not a list of objects
        {200, R"({"data":[{"name":"x"}]})", std::nullopt},
        {200, R"({"data":[{"id":42}]})", std::nullopt},
        {200, R"({"object":"list"})", std::nullopt},
        {200, R"([{"id":"x"}])", std::nullopt},
        {200, "not json", std::nullopt},
        {200, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.status, c.body);
        EXPECT_EQ(ModelInstall::servedModel(5, base()), c.served);
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v1/models");
    EXPECT_EQ(requests[0].body, "");
}

TEST_F(ModelInstallTest, InstallStateReadsTheStateAndItsNumbersAsOutsideInput)
{
    const struct {
        int status;
        const char* body;
        std::optional<State> expected;
        std::string reason = "<a state>"; // when there is none
    } cases[] = {
        {200, R"({"state":"downloading","bytes":1048576})", state(Phase::downloading, 1048576)},
        {200, R"({"state":"ready","bytes":10,"total":20,"error":null})", state(Phase::ready, 10, 20)},
        {200, R"({"state":"failed","error":"disk full"})", state(Phase::failed, 0, 0, "disk full")},
        {200, R"({"state":"missing","error":5})", state(Phase::missing)},
        {500, R"({"state":"ready"})", state(Phase::ready)},
        // Numbers: a fraction is cut toward zero; beyond 64 bits, a boolean or a string reads as 0.
        {200, R"({"state":"downloading","bytes":12.9,"total":-3.7})", state(Phase::downloading, 12, -3)},
        {200, R"({"state":"downloading","bytes":-9223372036854775808,"total":9223372036854775807})",
         state(Phase::downloading, INT64_MIN, INT64_MAX)},
        {200, R"({"state":"downloading","bytes":18446744073709551615,"total":9223372036854775808})",
         state(Phase::downloading)},
        {200, R"({"state":"downloading","bytes":1e19,"total":-9.3e18})", state(Phase::downloading)},
        {200, R"({"state":"downloading","bytes":true,"total":"12"})", state(Phase::downloading)},
        {200, R"({"state":"downloading","bytes":null,"total":[1]})", state(Phase::downloading)},
        // No usable state: nothing, and why.
        {200, R"({"state":"installed"})", std::nullopt, "the reply is not an install state"},
        {200, R"({"state":"Ready"})", std::nullopt, "the reply is not an install state"},
        {200, R"({"state":1})", std::nullopt, "the reply is not an install state"},
        {200, R"({"bytes":1})", std::nullopt, "the reply is not an install state"},
        {200, R"(["state","ready"])", std::nullopt, "the reply is not an install state"},
        {200, R"({"state":"ready")", std::nullopt, "the reply is not JSON"},
        {200, "", std::nullopt, "the reply is not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.status, c.body);
        const auto reply = ModelInstall::request(turbo, "GET", 5, base());
        EXPECT_EQ(stateOf(reply), c.expected);
        EXPECT_EQ(reasonOf(reply), c.reason);
    }
}

// A silent server, one that sends far too much and one that does not speak HTTP are told apart by the
// reason a request gives.
TEST_F(ModelInstallTest, ARequestWithoutAStateSaysWhy)
{
    server.handle([](const FakeHttpServer::Request&) {
        return FakeHttpServer::Response::rawBytes("\x01\x02 garbage, no status line\r\n\r\n");
    });
    const std::string notHTTP = reasonOf(ModelInstall::request(turbo, "POST", 5, base()));
    EXPECT_TRUE(notHTTP.starts_with("the reply is not HTTP (")) << notHTTP;

    answer(200, "{\"state\":\"" + std::string(platform::kMaxReplyBytes + 1, 'x') + "\"}");
    EXPECT_EQ(reasonOf(ModelInstall::request(turbo, "POST", 5, base())), "the reply is larger than 1048576 bytes");

    // A server that does not answer in time: AReplyAfterTheRequestTimedOutChangesNothing.
    const std::string address = base();
    server.stop();
    EXPECT_EQ(reasonOf(ModelInstall::request(turbo, "GET", 5, address)),
              "no answer: no server of this user's listens on its port");
}

TEST_F(ModelInstallTest, StateRequestCarriesTheModelAsAnEncodedQueryValue)
{
    answer(200, R"({"state":"missing"})");
    const struct {
        std::string model;
        const char* target;
    } cases[] = {
        {turbo, "/v1/install?model=mlx-community/whisper-large-v3-turbo"}, // "/" and "-" may stand in a query
        {"a b#c%d[e]\"<>", "/v1/install?model=a%20b%23c%25d%5Be%5D%22%3C%3E"},
        {"x?y&z=1+2:@!$'()*,;~_.", "/v1/install?model=x?y&z=1+2:@!$'()*,;~_."},
        {"modèle", "/v1/install?model=mod%C3%A8le"},
        {std::string("a\0\r\nb", 5), "/v1/install?model=a%00%0D%0Ab"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ModelInstall::request(c.model, "GET", 5, base()).ok()) << c.target;
        const auto sent = server.requests().back();
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.body, "");
        EXPECT_FALSE(sent.hasHeader("Content-Type"));
    }
}

TEST_F(ModelInstallTest, InstallPostsTheModelAsJSON)
{
    answer(202, R"({"state":"downloading","bytes":0,"total":1614000000})");
    EXPECT_EQ(stateOf(ModelInstall::request(turbo, "POST", 5, base())), state(Phase::downloading, 0, 1614000000));
    auto sent = server.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/install"); // the identifier goes in the body only, unencoded
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, R"({"model":"mlx-community\/whisper-large-v3-turbo"})");
    EXPECT_EQ(nlohmann::json::parse(sent.body), (nlohmann::json{{"model", turbo}}));

    // An identifier that cannot be written as JSON: the request goes out without a body.
    EXPECT_TRUE(ModelInstall::request("bad\xff", "POST", 5, base()).ok());
    sent = server.requests().back();
    EXPECT_EQ(sent.target, "/v1/install");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, "");
}

TEST_F(ModelInstallTest, WithoutAServerEveryCallGivesNothingPromptly)
{
    const std::string address = base();
    server.stop(); // the port now refuses connections
    // Time-outs far beyond the turns waitUntil allows: only the refused connection can end these calls.
    std::atomic<int> nothing{-1};
    std::thread calls([&nothing, address] {
        nothing = !ModelInstall::servedModel(30, address) && !ModelInstall::request(turbo, "GET", 30, address).ok() &&
                  !ModelInstall::request(turbo, "POST", 30, address).ok();
    });
    const bool prompt = waitUntil([&] { return nothing != -1; });
    calls.join();
    EXPECT_TRUE(prompt);
    EXPECT_EQ(nothing, 1);
}

TEST_F(ModelInstallTest, AReplyAfterTheRequestTimedOutChangesNothing)
{
    auto gate = server.makeGate();
    server.handle([gate](const FakeHttpServer::Request&) {
        gate->wait();
        return FakeHttpServer::Response{200, {}, R"({"state":"ready"})"};
    });
    EXPECT_EQ(reasonOf(ModelInstall::request(turbo, "GET", 0.2, base())), "no answer within 0.2 s");
    gate->open(); // the held answer now goes to a connection the client has closed

    answer(200, R"({"state":"downloading","bytes":5})");
    EXPECT_EQ(stateOf(ModelInstall::request(turbo, "GET", 5, base())), state(Phase::downloading, 5));
}

// The request outlives the wait (the client ignores its time-out): the call gives up after the time-out
// plus 0.5 s, and the reply that comes later is dropped without touching what the call has freed.
// Run under AddressSanitizer to see the late write land nowhere.
TEST_F(ModelInstallTest, AReplyAfterTheWaitEndedIsDroppedUnread)
{
    auto held = std::make_shared<HeldHttp>(R"({"data":[{"id":"late"}]})");
    platform.services().http = held;
    platform.apply();

    EXPECT_FALSE(ModelInstall::servedModel(0, base()));

    const std::weak_ptr<HeldHttp> watch = held;
    platform.services().http = platform::makeCurlHttp();
    platform.apply();
    held->release();
    held.reset();
    // The request's thread holds the last reference: once it is gone, the late reply has been handled.
    ASSERT_TRUE(waitUntil([&] { return watch.expired(); }));

    answer(200, R"({"data":[{"id":"fresh"}]})");
    EXPECT_EQ(ModelInstall::servedModel(5, base()), "fresh");
}
