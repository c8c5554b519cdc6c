#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeHttpServer.h"
#include "ScriptedHttp.h"
#include "TestPlatform.h"
#include "Waiting.h"
#include "platform/curl/CurlHttp.h"

using namespace orvane;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpResult;
using test::FakeHttpServer;
using test::waitUntil;
using Kind = HttpError::Kind;
using Headers = std::vector<std::pair<std::string, std::string>>;

namespace {

HttpRequest makeRequest(std::string method, std::string url, std::string body = {}, Headers headers = {})
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.body = std::move(body);
    request.headers = std::move(headers);
    return request;
}

// Every byte value, NUL first, repeated up to the size: what a C-string API would cut short.
std::string binary(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7) % 256);
    return bytes;
}

std::string describe(const HttpResult& result)
{
    if (result)
        return "status " + std::to_string(result.value().status);
    const char* kinds[] = {"timedOut", "cannotConnect", "invalidURL", "transport"};
    return kinds[static_cast<int>(result.error().kind)] + (": " + result.error().message);
}

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

TEST(CurlHttp, RoundTripsMethodsHeadersAndBinaryBodies)
{
    FakeHttpServer server([](const FakeHttpServer::Request& r) {
        return FakeHttpServer::Response{
            201,
            {{"X-Method", r.method}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Padded", "   spaced value  "}},
            "echo:" + r.body.substr(0, 1000)}; // the request's start: a reply is at most a mebibyte
    });
    auto http = platform::makeCurlHttp();

    struct Case {
        const char* method;
        std::string body;
    };
    const Case cases[] = {
        {"GET", ""},
        {"HEAD", ""},
        {"POST", binary(300)},
        {"POST", binary(3 * 1024 * 1024)}, // large enough for curl to ask for 100-continue by default
        {"POST", ""},
        {"PUT", binary(1000)},
        {"PATCH", "x"},
        {"DELETE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.body.size()) + " bytes");
        const std::size_t before = server.requestCount();
        const HttpResult result = http->send(
            makeRequest(c.method, server.url("/v1/echo?q=1&r=a%20b"), c.body,
                        {{"X-Token", "secret-1"}, {"Content-Type", "application/octet-stream"}, {"X-Empty", ""}}));

        ASSERT_TRUE(result) << describe(result);
        const HttpResponse& response = result.value();
        EXPECT_EQ(response.status, 201);
        EXPECT_EQ(response.body, c.method == std::string("HEAD") ? "" : "echo:" + c.body.substr(0, 1000));
        Headers ours;
        for (const auto& header : response.headers)
            if (header.first.rfind("X-", 0) == 0 || header.first == "Set-Cookie")
                ours.push_back(header);
        EXPECT_EQ(
            ours,
            (Headers{
                {"X-Method", c.method}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Padded", "spaced value"}}));
        EXPECT_EQ(response.header("content-length"), std::to_string(5 + std::min<std::size_t>(c.body.size(), 1000)));

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& received = requests.back();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.target, "/v1/echo?q=1&r=a%20b");
        EXPECT_EQ(received.header("X-Token"), "secret-1");
        EXPECT_TRUE(received.hasHeader("X-Empty"));
        EXPECT_FALSE(received.hasHeader("Expect"));
        EXPECT_EQ(received.body, c.body);
    }
}

TEST(CurlHttp, ReturnsRedirectsWithoutFollowingThem)
{
    FakeHttpServer server;
    server.route("/new", [](const FakeHttpServer::Request&) {
        return FakeHttpServer::Response{200, {}, "moved here"};
    });
    auto http = platform::makeCurlHttp();

    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        server.route("/old", [&, status](const FakeHttpServer::Request&) {
            return FakeHttpServer::Response{status, {{"Location", server.url("/new")}}, "see there"};
        });
        const HttpResult result = http->send(makeRequest("POST", server.url("/old"), "data"));
        ASSERT_TRUE(result) << describe(result);
        EXPECT_EQ(result.value().status, status);
        EXPECT_EQ(result.value().header("Location"), server.url("/new"));
        EXPECT_EQ(result.value().body, "see there");
    }
    for (const auto& request : server.requests())
        EXPECT_EQ(request.path(), "/old");
}

TEST(CurlHttp, RefusedConnectionIsCannotConnect)
{
    FakeHttpServer server;
    const std::string url = server.url("/health");
    server.stop();

    const HttpResult result = platform::makeCurlHttp()->send(makeRequest("GET", url));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::cannotConnect) << result.error().message;
}

TEST(CurlHttp, SilentServerTimesOut)
{
    FakeHttpServer server;
    auto gate = server.makeGate();
    server.handle([gate](const FakeHttpServer::Request&) {
        gate->wait();
        return FakeHttpServer::Response{200, {}, "too late"};
    });

    HttpRequest request = makeRequest("POST", server.url("/v1/audio"), binary(64));
    request.timeoutSeconds = 0.3;
    const HttpResult result = platform::makeCurlHttp()->send(request);
    gate->open();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::timedOut) << result.error().message;
    EXPECT_EQ(server.requestCount(), 1u); // the request arrived; only the answer was missing
}

TEST(CurlHttp, ConnectionClosedWithoutAnAnswerIsATransportError)
{
    FakeHttpServer server([](const FakeHttpServer::Request&) { return FakeHttpServer::Response::drop(); });

    const HttpResult result = platform::makeCurlHttp()->send(makeRequest("GET", server.url("/")));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::transport);
    EXPECT_FALSE(result.error().message.empty());
}

// No reply may bring more than a mebibyte, whether it announces its size or not; a reply that is not HTTP
// at all is said to be that, not a bad URL.
TEST(CurlHttp, RepliesAreBoundedAndDescribedByWhatCame)
{
    auto chunked = [](std::size_t size) {
        std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const std::string chunk(64 * 1024, 'c');
        for (std::size_t sent = 0; sent < size; sent += chunk.size())
            reply += "10000\r\n" + chunk + "\r\n";
        return reply + "0\r\n\r\n";
    };
    struct Case {
        const char* name;
        FakeHttpServer::Response response;
        std::string outcome;
    };
    const Case cases[] = {
        {"2 MiB chunked", FakeHttpServer::Response::rawBytes(chunked(2u << 20)), "transport: reply too large"},
        {"1 GiB announced",
         FakeHttpServer::Response::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n" +
                                            std::string(4096, 'x')),
         "transport: reply too large"},
        {"1 MiB exactly", FakeHttpServer::Response{200, {}, std::string(1u << 20, 'b')}, "status 200"},
        {"random bytes", FakeHttpServer::Response::rawBytes(binary(4096).substr(1)),
         "transport: the reply is not HTTP (Received HTTP/0.9 when not allowed)"},
    };
    auto http = platform::makeCurlHttp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server([&](const FakeHttpServer::Request&) { return c.response; });
        const HttpResult result = http->send(makeRequest("GET", server.url("/")));
        EXPECT_EQ(describe(result), c.outcome);
        if (result)
            EXPECT_EQ(result.value().body.size(), 1u << 20);
        else
            EXPECT_NE(result.error().description(), "unsupported URL");
    }
}

TEST(CurlHttp, RejectsURLsItMustNotFetch)
{
    auto http = platform::makeCurlHttp();
    for (const char* url : {"", "not a url", "http://", "127.0.0.1:1/no-scheme", "ftp://127.0.0.1:1/file",
                            "file:///etc/passwd", "gopher://127.0.0.1:1/"}) {
        SCOPED_TRACE(url);
        const HttpResult result = http->send(makeRequest("GET", url));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::invalidURL) << result.error().message;
        EXPECT_EQ(result.error().description(), "unsupported URL");
    }
}

TEST(CurlHttp, RefusesMethodsAndHeadersThatWouldSmuggleLines)
{
    FakeHttpServer server;
    auto http = platform::makeCurlHttp();
    const HttpRequest bad[] = {
        makeRequest("GET", server.url("/"), {}, {{"X-Note", "a\r\nX-Injected: 1"}}),
        makeRequest("GET", server.url("/"), {}, {{"X-Note", std::string("a\0b", 3)}}),
        makeRequest("GET", server.url("/"), {}, {{"Bad Name", "v"}}),
        makeRequest("GET", server.url("/"), {}, {{"", "v"}}),
        makeRequest("GET / HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", server.url("/")),
        makeRequest("", server.url("/")),
    };
    for (const HttpRequest& request : bad) {
        const HttpResult result = http->send(request);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::transport);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(CurlHttp, LoopbackRequestsBypassTheEnvironmentsProxy)
{
    FakeHttpServer proxy([](const FakeHttpServer::Request&) { return FakeHttpServer::Response{200, {}, "proxy"}; });
    FakeHttpServer server([](const FakeHttpServer::Request&) { return FakeHttpServer::Response{200, {}, "direct"}; });
    ScopedEnvironment environment;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.set(name, proxy.url("").c_str());
    for (const char* name : {"no_proxy", "NO_PROXY"})
        environment.set(name, nullptr);
    auto http = platform::makeCurlHttp();

    // Shows that the proxy is in effect for an ordinary host; the proxy answers, so no packet leaves.
    const HttpResult viaProxy = http->send(makeRequest("GET", "http://orvane-test.invalid/ping"));
    ASSERT_TRUE(viaProxy) << describe(viaProxy);
    EXPECT_EQ(viaProxy.value().body, "proxy");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, "http://orvane-test.invalid/ping");

    const std::string port = std::to_string(server.port());
    for (const std::string& url : {"http://127.0.0.1:" + port + "/ping", "http://localhost:" + port + "/ping"}) {
        SCOPED_TRACE(url);
        const HttpResult result = http->send(makeRequest("GET", url));
        ASSERT_TRUE(result) << describe(result);
        EXPECT_EQ(result.value().body, "direct");
    }
    EXPECT_EQ(proxy.requestCount(), 1u);
}

TEST(CurlHttp, SendAsyncCompletesOnTheMainLoop)
{
    test::TestPlatform platform;
    FakeHttpServer server([](const FakeHttpServer::Request& r) { return FakeHttpServer::Response{200, {}, r.body}; });
    auto http = platform::makeCurlHttp();

    std::vector<HttpResult> results;
    bool onMainThread = false;
    http->sendAsync(makeRequest("POST", server.url("/async"), binary(100)), [&](HttpResult result) {
        onMainThread = platform.loop().isMainThread();
        results.push_back(std::move(result));
    });
    EXPECT_TRUE(results.empty());

    ASSERT_TRUE(waitUntil([&] { return platform.loop().pending() > 0; }));
    EXPECT_TRUE(results.empty()); // arrived on the loop, not run behind its back
    platform.loop().runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(onMainThread);
    ASSERT_TRUE(results[0]) << describe(results[0]);
    EXPECT_EQ(results[0].value().body, binary(100));
}

TEST(CurlHttp, RequestsInFlightOutliveTheClient)
{
    test::TestPlatform platform;
    FakeHttpServer server;
    auto gate = server.makeGate();
    server.handle([gate](const FakeHttpServer::Request& r) {
        gate->wait();
        return FakeHttpServer::Response{200, {}, r.target};
    });
    auto http = platform::makeCurlHttp();

    std::vector<std::string> bodies;
    for (const char* target : {"/1", "/2", "/3"})
        http->sendAsync(makeRequest("GET", server.url(target)),
                        [&](HttpResult result) { bodies.push_back(result ? result.value().body : describe(result)); });
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 3; }));
    http.reset();
    gate->open();

    ASSERT_TRUE(waitUntil([&] { return platform.loop().pending() == 3; }));
    platform.loop().runUntilIdle();
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"/1", "/2", "/3"}));
}

TEST(ScriptedHttp, ReplaysByURLThenInOrderAndRecordsEveryRequest)
{
    test::ScriptedHttp http;
    http.respond("http://127.0.0.1:8020/a", HttpResponse{200, {}, "a1"});
    http.respond("http://127.0.0.1:8020/a", HttpResponse{201, {}, "a2"});
    http.fail("http://127.0.0.1:8020/b", HttpError{Kind::timedOut, "slow"});
    http.respondNext(HttpResponse{202, {{"X-Any", "1"}}, "any"});
    EXPECT_EQ(http.remaining(), 4u);

    std::vector<std::string> outcomes;
    for (const char* path : {"/a", "/c", "/a", "/b", "/a"}) {
        const HttpResult result =
            http.send(makeRequest("POST", std::string("http://127.0.0.1:8020") + path, path, {{"X-Path", path}}));
        outcomes.push_back(result ? std::to_string(result.value().status) + " " + result.value().body
                                  : describe(result));
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{
                            "200 a1",
                            "202 any",
                            "201 a2",
                            "timedOut: slow",
                            "transport: ScriptedHttp: nothing queued for POST http://127.0.0.1:8020/a",
                        }));
    EXPECT_EQ(http.remaining(), 0u);

    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].url, "http://127.0.0.1:8020/c");
    EXPECT_EQ(requests[3].body, "/b");
    EXPECT_EQ(requests[3].headers, (Headers{{"X-Path", "/b"}}));
}

TEST(ScriptedHttp, SendAsyncCompletesOnlyThroughTheMainLoop)
{
    test::TestPlatform platform;
    test::ScriptedHttp http;
    http.respondNext(HttpResponse{200, {}, "done"});

    std::vector<std::string> bodies;
    http.sendAsync(makeRequest("GET", "http://127.0.0.1:8021/v1/models"),
                   [&](HttpResult result) { bodies.push_back(result ? result.value().body : describe(result)); });
    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_TRUE(bodies.empty());
    EXPECT_EQ(platform.loop().pending(), 1u);

    platform.loop().runUntilIdle();
    EXPECT_EQ(bodies, (std::vector<std::string>{"done"}));
}
