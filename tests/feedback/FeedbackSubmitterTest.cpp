#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeHttpServer.h"
#include "FeedbackFixture.h"
#include "ScriptedHttp.h"
#include "feedback/FeedbackSubmitter.h"
#include "platform/Platform.h"
#include "platform/curl/CurlHttp.h"

using namespace orvane;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResult;
using test::FakeHttpServer;
namespace fs = std::filesystem;

namespace {

const fs::path kData = ORVANE_FEEDBACK_TEST_DATA;
constexpr char kID[] = "6F9619FF-8B86-4D11-B42D-00C04FC964FF";

FakeHttpServer::Tls trustedCertificate()
{
    return {(kData / "server.pem").string(), (kData / "server-key.pem").string()};
}

FakeHttpServer::Handler answer(int status, std::vector<std::pair<std::string, std::string>> headers = {})
{
    return [status, headers](const FakeHttpServer::Request&) {
        return FakeHttpServer::Response{status, headers, "{}"};
    };
}

FakeHttpServer::Handler dropConnection()
{
    return [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::drop(); };
}

FeedbackPayload report(std::string id = kID)
{
    FeedbackPayload p;
    p.schema = "orvane.feedback/1";
    p.id = std::move(id);
    p.createdAt = "2026-03-05T09:14:07Z";
    p.installID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    p.kind = "bug";
    p.message = "The pill stayed on screen / never closed";
    p.logs = "2026-03-05T09:14:07Z ready\n";
    return p;
}

unsigned mode(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// The real client, watched: it records each request, counts the completions that have run, and can lose
// requests as a process that ends before the answer would (the completion never runs).
class WatchedHttp final : public platform::Http {
public:
    explicit WatchedHttp(std::shared_ptr<platform::Http> inner) : m_inner(std::move(inner)) {}

    bool loseRequests = false; // main thread
    int completed = 0;         // main thread

    std::vector<HttpRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    HttpResult send(const HttpRequest& request) override { return m_inner->send(request); }
    void sendAsync(HttpRequest request, std::function<void(HttpResult)> completion) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        if (loseRequests)
            return;
        m_inner->sendAsync(std::move(request), [this, completion = std::move(completion)](HttpResult result) {
            completion(std::move(result));
            ++completed;
        });
    }

private:
    std::shared_ptr<platform::Http> m_inner;
    mutable std::mutex m_mutex;
    std::vector<HttpRequest> m_requests;
};

// Submission against HTTPS servers on 127.0.0.1 with certificates of the test authority, which the
// client trusts through its own option.
class FeedbackSubmitterTest : public test::FeedbackTest {
protected:
    FeedbackSubmitterTest()
    {
        http = std::make_shared<WatchedHttp>(
            platform::makeCurlHttp(platform::CurlOptions{.extraCaFile = (kData / "test-ca.pem").string()}));
        platform.services().http = http;
        platform.apply();
        FeedbackSubmitter::setEndpoints(
            FeedbackSubmitter::Endpoints{primary.url("/v1/feedback"), fallback.url("/v1/feedback")});
    }

    // Runs the main loop until done() holds; the client's threads post the answers meanwhile. Bounded by
    // a count of turns, never by the clock.
    bool drive(const std::function<bool()>& done)
    {
        for (long turn = 0; turn < 20'000'000; ++turn) {
            platform.loop().runUntilIdle();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return done();
    }

    std::optional<FeedbackSubmitter::SubmitResult> submit(const FeedbackPayload& payload)
    {
        std::optional<FeedbackSubmitter::SubmitResult> result;
        FeedbackSubmitter::submit(payload, [&](FeedbackSubmitter::SubmitResult r) { result.emplace(std::move(r)); });
        EXPECT_FALSE(result) << "the completion ran inside submit()";
        EXPECT_TRUE(drive([&] { return result.has_value(); }));
        return result;
    }

    fs::path outboxFile(const std::string& id = kID) const { return FeedbackSubmitter::outbox() / (id + ".json"); }

    std::vector<std::string> outboxNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FeedbackSubmitter::outbox()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::size_t retryLines(const std::string& log)
    {
        std::size_t count = 0;
        for (std::size_t at = log.find("; retrying the fallback host"); at != std::string::npos;
             at = log.find("; retrying the fallback host", at + 1))
            ++count;
        return count;
    }

    FakeHttpServer primary{answer(200), trustedCertificate()};
    FakeHttpServer fallback{answer(200), trustedCertificate()};
    std::shared_ptr<WatchedHttp> http;
};

} // namespace

TEST_F(FeedbackSubmitterTest, AcceptedReportIsPostedOnceAndLeavesTheOutbox)
{
    for (int status : {200, 201, 204, 299}) {
        SCOPED_TRACE(status);
        primary.handle(answer(status));
        const std::size_t before = primary.requestCount();

        std::optional<FeedbackSubmitter::SubmitResult> result;
        FeedbackSubmitter::submit(report(), [&](FeedbackSubmitter::SubmitResult r) { result.emplace(std::move(r)); });
        // Kept before it is sent.
        EXPECT_EQ(FeedbackPayload::decode(read(outboxFile())).value(), report());
        ASSERT_TRUE(drive([&] { return result.has_value(); }));

        ASSERT_TRUE(*result) << result->error().description();
        EXPECT_EQ(result->value(), kID);
        const auto requests = primary.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "POST");
        EXPECT_EQ(requests.back().target, "/v1/feedback");
        EXPECT_EQ(requests.back().header("Content-Type"), "application/json");
        EXPECT_EQ(requests.back().body, FeedbackSubmitter::encoded(report()));
        EXPECT_EQ(fallback.requestCount(), 0u);
        EXPECT_TRUE(outboxNames().empty());
    }
}

// Any HTTP answer outside 200...299 is final: no fallback, no redirect followed, the report stays kept.
TEST_F(FeedbackSubmitterTest, RefusedReportStaysInTheOutboxWithoutFallback)
{
    struct Case {
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const Case cases[] = {
        {300, {}},
        {302, {{"Location", fallback.url("/v1/feedback")}}},
        {404, {}},
        {500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        fs::remove_all(FeedbackSubmitter::outbox());
        primary.handle(answer(c.status, c.headers));
        const std::size_t before = primary.requestCount();

        const auto result = submit(report());
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        const auto* refusal = std::get_if<FeedbackSubmitter::FeedbackError>(&result->error().cause);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->status, c.status);
        EXPECT_EQ(result->error().description(),
                  "The server refused the report (HTTP " + std::to_string(c.status) + ").");
        EXPECT_EQ(primary.requestCount(), before + 1);
        EXPECT_EQ(fallback.requestCount(), 0u);

        // The outbox form: compact, sorted, "/" escaped; private folder and file.
        EXPECT_EQ(outboxNames(), std::vector<std::string>{std::string(kID) + ".json"});
        EXPECT_EQ(read(outboxFile()), report().compactJSON());
        EXPECT_NE(read(outboxFile()).find("stayed on screen \\/ never"), std::string::npos);
        EXPECT_EQ(FeedbackSubmitter::outbox(), platform.root() / "home/.local/share/Orvane/outbox");
        EXPECT_EQ(mode(FeedbackSubmitter::outbox()), 0700u);
        EXPECT_EQ(mode(outboxFile()), 0600u);
    }
    EXPECT_TRUE(logText().find("retrying") == std::string::npos);
}

// Statuses no real server sends over curl: an answer without an HTTP status, and an informational one.
TEST_F(FeedbackSubmitterTest, AnswerWithoutHTTPStatusIsRefusedAsMinusOne)
{
    auto scripted = std::make_shared<test::ScriptedHttp>();
    platform.services().http = scripted;
    platform.apply();
    for (int status : {0, 199}) {
        SCOPED_TRACE(status);
        scripted->respondNext(platform::HttpResponse{status, {}, {}});
        const auto result = submit(report());
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().description(),
                  "The server refused the report (HTTP " + std::to_string(status == 0 ? -1 : status) + ").");
    }
    const auto requests = scripted->requests();
    ASSERT_EQ(requests.size(), 2u); // no fallback attempt
    EXPECT_EQ(requests[0].url, primary.url("/v1/feedback"));
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].timeoutSeconds, 20.0);
    EXPECT_EQ(requests[0].headers,
              (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"}}));
}

TEST_F(FeedbackSubmitterTest, TransportFailureTriesTheFallbackOnce)
{
    primary.handle(dropConnection());
    const auto result = submit(report());
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result) << result->error().description();
    EXPECT_EQ(primary.requestCount(), 1u);
    ASSERT_EQ(fallback.requestCount(), 1u);
    EXPECT_EQ(fallback.requests()[0].body, FeedbackSubmitter::encoded(report()));
    EXPECT_EQ(fallback.requests()[0].target, "/v1/feedback");
    EXPECT_TRUE(outboxNames().empty());

    const std::string log = logText();
    EXPECT_EQ(retryLines(log), 1u);
    EXPECT_NE(log.find(" feedback: 127.0.0.1 failed ("), std::string::npos) << log;
}

TEST_F(FeedbackSubmitterTest, TransportFailureOnBothEndpointsKeepsTheReport)
{
    primary.handle(dropConnection());
    fallback.stop(); // connections to its port are refused from now on

    const auto result = submit(report());
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    const auto* transport = std::get_if<HttpError>(&result->error().cause);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->kind, HttpError::Kind::cannotConnect);
    EXPECT_EQ(result->error().description(), transport->description());

    const auto requests = http->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, primary.url("/v1/feedback"));
    EXPECT_EQ(requests[1].url, fallback.url("/v1/feedback"));
    EXPECT_EQ(retryLines(logText()), 1u);
    EXPECT_EQ(outboxNames(), std::vector<std::string>{std::string(kID) + ".json"});
}

// Certificates are verified: a server whose certificate no trusted authority signed is a transport failure.
TEST_F(FeedbackSubmitterTest, UntrustedCertificateCountsAsTransportFailure)
{
    FakeHttpServer impostor(answer(200), {(kData / "untrusted.pem").string(), (kData / "untrusted-key.pem").string()});
    FeedbackSubmitter::setEndpoints(
        FeedbackSubmitter::Endpoints{impostor.url("/v1/feedback"), fallback.url("/v1/feedback")});

    const auto result = submit(report());
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(impostor.requestCount(), 0u); // nothing was sent over the unverified connection
    EXPECT_EQ(fallback.requestCount(), 1u);
    EXPECT_EQ(retryLines(logText()), 1u);
}

TEST_F(FeedbackSubmitterTest, CustomEndpointFailureGoesOnToTheBuiltInFallback)
{
    FakeHttpServer custom(dropConnection(), trustedCertificate());
    platform::defaults().setString("feedbackEndpoint", custom.url("/v1/feedback"));

    const auto result = submit(report());
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_EQ(custom.requestCount(), 1u);
    EXPECT_EQ(primary.requestCount(), 0u);
    EXPECT_EQ(fallback.requestCount(), 1u);
}

TEST_F(FeedbackSubmitterTest, EndpointSettingIsUsedOnlyWhenItIsAWebAddressOfItsOwn)
{
    const std::string builtIn = primary.url("/v1/feedback");
    struct Case {
        std::optional<platform::Defaults::Value> setting;
        bool used;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {"", false},
        {"not a url", false},
        {"feedback.example.org/v1/feedback", false},
        {"http://feedback.example.org/v1/feedback", false}, // plain http beyond loopback
        {"http://127.0.0.1.example.org/v1/feedback", false},
        {"ftp://127.0.0.1/v1/feedback", false},
        {"https:///v1/feedback", false},
        {"https://feedback.example.org:port/v1/feedback", false},
        {"https://feedback example.org/v1/feedback", false},
        {platform::Defaults::Value(42), false},
        {"https://feedback.example.org/v1/feedback", true},
        {"HTTPS://Feedback.Example.org:8443/v1/feedback", true},
        {"http://127.0.0.1:9/v1/feedback", true},
        {"http://127.8.9.10:9/v1/feedback", true},
        {"http://localhost:9/v1/feedback", true},
        {"http://[::1]:9/v1/feedback", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting->dump() : "absent");
        if (c.setting)
            platform::defaults().set("feedbackEndpoint", *c.setting);
        else
            platform::defaults().remove("feedbackEndpoint");
        const std::string before = logText();
        const auto linesBefore = std::count(before.begin(), before.end(), '\n');

        const std::string chosen = FeedbackSubmitter::endpoint();
        EXPECT_EQ(chosen, c.used ? c.setting->get<std::string>() : builtIn);

        const std::string after = logText();
        const bool noted = c.setting && !c.used;
        EXPECT_EQ(std::count(after.begin(), after.end(), '\n') - linesBefore, noted ? 1 : 0);
        if (noted) {
            EXPECT_NE(after.find("feedback: the feedbackEndpoint setting is not an https URL"), std::string::npos);
        }
    }
}

TEST(FeedbackEndpoints, BuiltInOnesAreHTTPSOnTwoHosts)
{
    const auto endpoints = FeedbackSubmitter::builtInEndpoints();
    auto host = [](const std::string& url) {
        EXPECT_TRUE(url.starts_with("https://")) << url;
        EXPECT_TRUE(url.ends_with("/v1/feedback")) << url;
        return url.substr(8, url.find('/', 8) - 8);
    };
    const std::string primaryHost = host(endpoints.primary);
    EXPECT_FALSE(primaryHost.empty());
    EXPECT_NE(primaryHost, host(endpoints.fallback));
}

TEST_F(FeedbackSubmitterTest, ResubmittingTheSameReportKeepsOneFileUntilItIsAccepted)
{
    primary.handle(answer(500));
    ASSERT_FALSE(*submit(report()));
    FeedbackPayload edited = report();
    edited.message = "edited";
    ASSERT_FALSE(*submit(edited));
    EXPECT_EQ(outboxNames(), std::vector<std::string>{std::string(kID) + ".json"});
    EXPECT_EQ(FeedbackPayload::decode(read(outboxFile())).value().message, "edited");

    primary.handle(answer(201));
    ASSERT_TRUE(*submit(edited));
    EXPECT_TRUE(outboxNames().empty()); // so the next launch does not send it again

    FeedbackSubmitter::flushOutbox();
    platform.loop().runUntilIdle();
    EXPECT_EQ(http->requests().size(), 3u);
}

// An id that cannot name a file in the outbox is posted but never becomes a path.
TEST_F(FeedbackSubmitterTest, ReportWithAnIDThatIsNoUUIDIsNotKept)
{
    primary.handle(answer(500));
    const auto result = submit(report("../../escaped"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(primary.requestCount(), 1u);
    EXPECT_TRUE(outboxNames().empty());
    EXPECT_FALSE(fs::exists(FeedbackSubmitter::outbox() / "../../escaped.json"));
    EXPECT_NE(logText().find("feedback: the report id is not a UUID"), std::string::npos);
}

// The process ends after the report was kept and before any answer came: the next launch sends it.
TEST_F(FeedbackSubmitterTest, ReportKeptBeforeACrashGoesOutAtTheNextFlush)
{
    http->loseRequests = true;
    bool completed = false;
    FeedbackSubmitter::submit(report(), [&](FeedbackSubmitter::SubmitResult) { completed = true; });
    platform.loop().runUntilIdle();
    EXPECT_FALSE(completed);
    EXPECT_EQ(read(outboxFile()), report().compactJSON());

    http->loseRequests = false;
    FeedbackSubmitter::flushOutbox();
    ASSERT_TRUE(drive([&] { return http->completed == 1; }));
    ASSERT_EQ(primary.requestCount(), 1u);
    EXPECT_EQ(primary.requests()[0].body, FeedbackSubmitter::encoded(report()));
    EXPECT_TRUE(outboxNames().empty());
}

TEST_F(FeedbackSubmitterTest, FlushSendsEachKeptReportAndTidiesWhatIsNoReport)
{
    const std::string accepted = "11111111-1111-4111-8111-111111111111";
    const std::string refused = "22222222-2222-4222-8222-222222222222";
    primary.handle([&](const FakeHttpServer::Request& r) {
        return FakeHttpServer::Response{FeedbackPayload::decode(r.body).value().id == refused ? 503 : 200, {}, {}};
    });

    const fs::path box = FeedbackSubmitter::outbox();
    auto kept = [](const std::string& id) { return report(id).compactJSON(); };
    writeFile(box / (accepted + ".json"), kept(accepted));
    writeFile(box / (refused + ".json"), kept(refused));
    const std::string broken = "33333333-3333-4333-8333-333333333333.json";
    writeFile(box / broken, "{\"schema\":\"orvane.feedback/1\",\"id\":");
    const std::string noInstall = "44444444-4444-4444-8444-444444444444.json";
    writeFile(box / noInstall, R"({"schema":"s","id":"x","kind":"k","message":"m","created_at":"t"})");
    // Left alone: other extensions, a name that is no report id, a link, a folder.
    const std::string capitals = "55555555-5555-4555-8555-555555555555.JSON";
    const std::string text = "66666666-6666-4666-8666-666666666666.txt";
    const std::string notes = "notes.json";
    const std::string link = "77777777-7777-4777-8777-777777777777.json";
    const std::string folder = "88888888-8888-4888-8888-888888888888.json";
    for (const auto& name : {capitals, text, notes})
        writeFile(box / name, kept(accepted));
    const fs::path elsewhere = platform.root() / "elsewhere.json";
    writeFile(elsewhere, kept("77777777-7777-4777-8777-777777777777"));
    fs::create_symlink(elsewhere, box / link);
    fs::create_directory(box / folder);
    // The temporary files of interrupted writes: deleted after a minute, kept while one may be under way.
    const std::string stale = accepted + ".json.Ab12Cd", fresh = refused + ".json.Xy34Zw";
    for (const auto& [name, age] : {std::pair{stale, 61}, std::pair{fresh, 59}}) {
        writeFile(box / name, "{\"schema\":");
        fs::last_write_time(box / name,
                            std::chrono::file_clock::from_sys(platform.clock().wallNow() - std::chrono::seconds(age)));
    }

    FeedbackSubmitter::flushOutbox();
    ASSERT_TRUE(drive([&] { return http->completed == 2; }));

    std::vector<std::string> sent;
    for (const auto& request : primary.requests())
        sent.push_back(FeedbackPayload::decode(request.body).value().id);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{accepted, refused}));
    EXPECT_EQ(fallback.requestCount(), 0u);

    std::vector<std::string> left{refused + ".json", capitals, text, link, folder, notes, fresh};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(outboxNames(), left);
    EXPECT_EQ(read(box / (refused + ".json")), kept(refused)); // not rewritten
    EXPECT_TRUE(fs::is_symlink(box / link));
    EXPECT_EQ(read(elsewhere), kept("77777777-7777-4777-8777-777777777777"));
    // Only the reports deleted because they do not decode are logged, each with its reason.
    const std::string log = logText();
    EXPECT_NE(log.find("feedback report 33333333-3333-4333-8333-333333333333 discarded: not JSON: "), std::string::npos)
        << log;
    EXPECT_NE(log.find("feedback report 44444444-4444-4444-8444-444444444444 discarded: the key \"install_id\" is "
                       "missing\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST_F(FeedbackSubmitterTest, FlushWithAnEmptyOrMissingOutboxSendsNothing)
{
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "empty");
        if (missing)
            fs::remove_all(platform.root() / "home/.local/share/Orvane/outbox");
        FeedbackSubmitter::flushOutbox();
        platform.loop().runUntilIdle();
        EXPECT_TRUE(http->requests().empty());
        EXPECT_TRUE(fs::is_directory(platform.root() / "home/.local/share/Orvane/outbox"));
    }
}
