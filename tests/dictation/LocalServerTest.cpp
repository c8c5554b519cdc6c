#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "FakeRewriteServer.h"
#include "FakeTranscriptionServer.h"
#include "HeldHttp.h"
#include "ScriptedHttp.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "Waiting.h"
#include "dictation/LocalServer.h"
#include "foundations/Log.h"
#include "platform/LoopbackPeer.h"
#include "platform/Text.h"
#include "platform/curl/CurlHttp.h"
#include "platform/posix/PosixPlatform.h"

using namespace orvane;
using test::HeldHttp;
using test::waitUntil;
namespace fs = std::filesystem;
using test::FakeHttpServer;
using test::FakeLocalServer;
using test::FakeRewriteServer;
using test::FakeTranscriptionServer;
using Reply = FakeLocalServer::Reply;
using Kind = LocalServer::ServerError::Kind;

namespace {

const fs::path kData = fs::path(ORVANE_TEST_DATA) / "localserver";
const std::string kTranscription = "server-transcription";
const std::string kRewrite = "server-rewrite";

// The outcome of an asynchronous call, handed over from whichever thread completes it.
template <class T> class Outcome {
public:
    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        m_value = std::move(value);
    }
    bool has() const
    {
        std::lock_guard lock(m_mutex);
        return m_value.has_value();
    }
    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    T value() const
    {
        std::lock_guard lock(m_mutex);
        return *m_value;
    }
    std::function<void(T)> callback()
    {
        return [this](T value) { set(std::move(value)); };
    }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
    int m_calls = 0;
};

using TextOutcome = Outcome<LocalServer::TextResult>;

std::string log()
{
    return Log::tail(1 << 20);
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != text.npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A port that refuses connections: one a server of ours held a moment ago.
int closedPort()
{
    FakeHttpServer server;
    const int port = server.port();
    server.stop();
    return port;
}

class LocalServerTest : public ::testing::Test {
protected:
    LocalServerTest()
    {
        platform.services().http = platform::makeCurlHttp();
        platform.services().processes = platform::makePosixProcessLauncher();
        platform.apply();
        reset();
    }

    ~LocalServerTest() override
    {
        LocalServer::stopLaunchedServer();
        reset();
        Log::queue().sync([] {});
    }

    static void reset()
    {
        for (const auto& id : {kTranscription, kRewrite}) {
            LocalServer::setPortForTesting(id, std::nullopt);
            LocalServer::forgetProbe(id);
        }
    }

    // Runs the main loop until the outcome is in (the HTTP client completes there).
    template <class T> bool pump(const Outcome<T>& outcome)
    {
        return waitUntil([&] {
            platform.loop().runUntilIdle();
            return outcome.has();
        });
    }

    LocalServer::TextResult upload(const std::string& audio = "RIFF-audio", const std::string& language = "",
                                   const std::string& prompt = "")
    {
        TextOutcome outcome;
        LocalServer::tryNext(audio, LocalServer::transcription(), language, prompt,
                             LocalServer::transcriptionAttempts(), outcome.callback());
        EXPECT_TRUE(pump(outcome));
        EXPECT_EQ(outcome.calls(), 1);
        return outcome.value();
    }

    // The rejections the client tells of go to `rejections` when given.
    LocalServer::TextResult rewrite(const std::string& text, std::vector<std::string>* rejections = nullptr)
    {
        TextOutcome outcome;
        LocalServer::RejectionHandler rejected;
        if (rejections)
            rejected = [rejections](const std::string& reason) { rejections->push_back(reason); };
        LocalServer::rewrite(text, LocalServer::rewriteEndpoint(), 5.0, outcome.callback(), rejected);
        EXPECT_TRUE(pump(outcome));
        EXPECT_EQ(outcome.calls(), 1);
        return outcome.value();
    }

    test::TestPlatform platform;
};

std::string describe(const LocalServer::TextResult& result)
{
    return result ? "text: " + result.value() : "error: " + result.error().description();
}

} // namespace

// ---- endpoints and errors --------------------------------------------------------------------------

TEST(LocalServerEndpoints, OnlyTheTwoServerIdsHaveAnEndpoint)
{
    EXPECT_EQ(LocalServer::endpoint("server-rewrite")->port, 8021);
    EXPECT_EQ(LocalServer::endpoint("server-transcription"), LocalServer::transcription());
    for (const char* id : {"rules-only", "apple-on-device", "", "Server-Rewrite"})
        EXPECT_FALSE(LocalServer::endpoint(id)) << id;
}

// ---- the peer check --------------------------------------------------------------------------------

TEST(LoopbackPeer, ParserKeepsListeningEntriesOnly)
{
    const std::string tcp = test::readFile(kData / "proc-net-tcp.txt");
    ASSERT_FALSE(tcp.empty());
    const auto listeners = platform::LoopbackPeer::parseListeners(tcp, false);
    // Entries 0, 1, 4, 5, 6: the connected sockets, the garbage line and the unreadable port are skipped.
    ASSERT_EQ(listeners.size(), 5u);
    EXPECT_EQ(listeners[0].port, 8020);
    EXPECT_EQ(listeners[0].uid, 1000u);
    EXPECT_EQ((std::vector<int>{listeners[0].address[0], listeners[0].address[3]}), (std::vector<int>{127, 1}));
    EXPECT_EQ(listeners[3].address[0], 192); // 0101A8C0 is 192.168.1.1 on a little-endian machine
    EXPECT_TRUE(platform::LoopbackPeer::parseListeners("", false).empty());
}

TEST(LoopbackPeer, OwnerOfTheSocketsThatLoopbackConnectionsReach)
{
    using Owner = platform::LoopbackPeer::Owner;
    const std::string tcp = test::readFile(kData / "proc-net-tcp.txt");
    const std::string tcp6 = test::readFile(kData / "proc-net-tcp6.txt");
    const struct {
        int port;
        Owner owner;
        const char* what;
    } cases[] = {
        {8020, {Owner::Kind::thisUser, 0}, "127.0.0.1 and :: both ours"},
        {8021, {Owner::Kind::otherUser, 1001}, "0.0.0.0 of another user"},
        {8022, {Owner::Kind::thisUser, 0}, "another user's connected socket on the port is not a listener"},
        {8023, {Owner::Kind::nobody, 0}, "192.168.1.1 and 127.0.0.2 do not take 127.0.0.1's connections"},
        {8024, {Owner::Kind::otherUser, 1001}, "a dual-stack :: of another user"},
        {8025, {Owner::Kind::thisUser, 0}, "::ffff:127.0.0.1 ours"},
        {8026, {Owner::Kind::nobody, 0}, "::1 only"},
        {8030, {Owner::Kind::nobody, 0}, "nothing there"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::LoopbackPeer::ownerOf(c.port, tcp, tcp6, 1000), c.owner) << c.port << ": " << c.what;
}

// A datagram of the kernel's listener dump, read message by message and never past its end: a last message
// whose length is not a multiple of 4 ends it, whatever the bytes behind it look like.
TEST(LoopbackPeer, TheListenerDumpIsReadWithinEachDatagram)
{
    using platform::LoopbackPeer::DumpPart;
    alignas(nlmsghdr) char buffer[512] = {};
    auto put = [&buffer](std::size_t at, std::uint32_t length, std::uint16_t type, int port) {
        nlmsghdr header{};
        header.nlmsg_len = length;
        header.nlmsg_type = type;
        std::memcpy(buffer + at, &header, sizeof header);
        inet_diag_msg entry{};
        entry.idiag_family = AF_INET;
        entry.id.idiag_sport = htons(static_cast<std::uint16_t>(port));
        entry.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
        entry.idiag_uid = 1000;
        std::memcpy(buffer + at + NLMSG_HDRLEN, &entry, sizeof entry);
        return at + NLMSG_ALIGN(length);
    };
    const std::uint32_t entryLength = NLMSG_LENGTH(sizeof(inet_diag_msg));
    struct Case {
        const char* what;
        std::function<std::size_t()> fill; // the datagram's length
        DumpPart part;
        std::vector<int> ports;
    };
    const Case cases[] = {
        {"two entries, then more to come",
         [&] { return put(put(0, entryLength, SOCK_DIAG_BY_FAMILY, 8020), entryLength, SOCK_DIAG_BY_FAMILY, 8021); },
         DumpPart::more,
         {8020, 8021}},
        {"an entry and the end",
         [&] { return put(put(0, entryLength, SOCK_DIAG_BY_FAMILY, 8020), NLMSG_HDRLEN, NLMSG_DONE, 0); },
         DumpPart::done,
         {8020}},
        {"an error", [&] { return put(0, entryLength, NLMSG_ERROR, 0); }, DumpPart::failed, {}},
        {"a message too short for an entry",
         [&] { return put(0, NLMSG_HDRLEN + 8, SOCK_DIAG_BY_FAMILY, 0); },
         DumpPart::failed,
         {}},
        {"a last length that is not a multiple of 4, with an entry behind the datagram's end",
         [&] {
             const std::size_t end = put(0, entryLength + 1, SOCK_DIAG_BY_FAMILY, 8020);
             put(end, entryLength, SOCK_DIAG_BY_FAMILY, 9999);
             return std::size_t{entryLength + 1};
         },
         DumpPart::more,
         {8020}},
        {"an empty datagram", [] { return std::size_t{0}; }, DumpPart::more, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(buffer, 0, sizeof buffer);
        const std::size_t length = c.fill();
        std::vector<platform::LoopbackPeer::Listener> listeners;
        EXPECT_EQ(platform::LoopbackPeer::readDiagDatagram(std::string_view(buffer, length), false, listeners), c.part);
        std::vector<int> ports;
        for (const auto& listener : listeners) {
            ports.push_back(listener.port);
            EXPECT_EQ(listener.uid, 1000u);
            EXPECT_TRUE(platform::LoopbackPeer::reachesIpv4Loopback(listener));
        }
        EXPECT_EQ(ports, c.ports);
    }
}

TEST(LoopbackPeer, ARealListenerOfThisProcessBelongsToThisUser)
{
    FakeHttpServer server;
    EXPECT_EQ(platform::LoopbackPeer::ownerOf(server.port()).kind, platform::LoopbackPeer::Owner::Kind::thisUser);
    server.stop();
    EXPECT_EQ(platform::LoopbackPeer::ownerOf(server.port()).kind, platform::LoopbackPeer::Owner::Kind::nobody);
}

// ---- probe and cache -------------------------------------------------------------------------------

TEST_F(LocalServerTest, ProbeAsksForTheModelListAndWantsA2xx)
{
    FakeLocalServer server;
    LocalServer::setPortForTesting(kTranscription, server.port());
    EXPECT_TRUE(LocalServer::probe(LocalServer::transcription()));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v1/models");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(requests[0].hasHeader("Expect"));

    server.answer("/v1/models", Reply{404, "{}"});
    EXPECT_FALSE(LocalServer::probe(LocalServer::transcription()));
    server.answer("/v1/models", Reply{204, ""});
    EXPECT_TRUE(LocalServer::probe(LocalServer::transcription()));

    const int closed = closedPort();
    LocalServer::setPortForTesting(kTranscription, closed);
    EXPECT_FALSE(LocalServer::probe(LocalServer::transcription()));
}

TEST_F(LocalServerTest, AServerSlowerThanTheProbeCountsAsNotRunning)
{
    FakeLocalServer server;
    server.answer("/v1/models", Reply{200, "{}", "application/json", false, true}); // held
    LocalServer::setPortForTesting(kRewrite, server.port());
    EXPECT_FALSE(LocalServer::probe(LocalServer::rewriteEndpoint())); // the 0.6 s request time-out
    server.release();
}

TEST_F(LocalServerTest, TheProbeGivesUpAfterItsOwnWaitWhateverTheClientDoes)
{
    FakeLocalServer server; // the peer check passes; the answer never comes in time
    LocalServer::setPortForTesting(kRewrite, server.port());
    auto held = std::make_shared<HeldHttp>();
    platform.services().http = held;
    platform.apply();
    EXPECT_FALSE(LocalServer::probe(LocalServer::rewriteEndpoint()));
    const std::weak_ptr<HeldHttp> watch = held;
    held->release(); // the late 200 lands in the probe's own state and changes nothing
    held.reset();
    platform.services().http = platform::makeCurlHttp();
    platform.apply();
    EXPECT_TRUE(waitUntil([&] { return watch.expired(); }));
}

TEST_F(LocalServerTest, CachedLivenessHoldsStrictlyLessThanMaxAge)
{
    FakeLocalServer server;
    LocalServer::setPortForTesting(kTranscription, server.port());
    auto probes = [&] { return server.requests("/v1/models").size(); };

    EXPECT_TRUE(LocalServer::isRunning(kTranscription, 5.0));
    EXPECT_EQ(probes(), 1u);
    platform.clock().advance(5.0); // exactly maxAge old: probed again
    EXPECT_TRUE(LocalServer::isRunning(kTranscription, 5.0));
    EXPECT_EQ(probes(), 2u);
    platform.clock().advance(4.9);
    EXPECT_TRUE(LocalServer::isRunning(kTranscription, 5.0));
    EXPECT_EQ(probes(), 2u);
    EXPECT_TRUE(LocalServer::isRunning(kTranscription, 0.0)); // maxAge 0 always probes
    EXPECT_EQ(probes(), 3u);

    // A failed probe is cached as well, even when the server comes up meanwhile.
    server.answer("/v1/models", Reply{503, "{}"});
    EXPECT_FALSE(LocalServer::isRunning(kTranscription, 0.0));
    server.answer("/v1/models", Reply{200, "{}"});
    platform.clock().advance(29.0);
    EXPECT_FALSE(LocalServer::isRunning(kTranscription, 30.0));
    EXPECT_EQ(probes(), 4u);
    LocalServer::forgetProbe(kTranscription);
    EXPECT_TRUE(LocalServer::isRunning(kTranscription, 30.0));
    EXPECT_EQ(probes(), 5u);

    // The cache is per id: the rewrite server has its own entry.
    LocalServer::setPortForTesting(kRewrite, closedPort());
    EXPECT_FALSE(LocalServer::isRunning(kRewrite, 30.0));
    EXPECT_TRUE(LocalServer::isRunning(kTranscription, 30.0));

    EXPECT_FALSE(LocalServer::isRunning("rules-only", 1e9));
    EXPECT_FALSE(LocalServer::isRunning("", 0));
    EXPECT_EQ(probes(), 5u);
}

// ---- the launcher ----------------------------------------------------------------------------------

// Stand-ins for asr-server.py, run by the real interpreter. Each prints what it was given to standard
// output (asr-server.log), and says so when SIGTERM reaches it.
const char* const kServingScript = R"(import http.server, os, signal, sys
port = int(sys.argv[sys.argv.index("--port") + 1])
print("started pid=%d model=%s argv=%s" % (os.getpid(), os.environ.get("ORVANE_ASR_MODEL", "<unset>"),
      " ".join(sys.argv[1:])), flush=True)
def stop(*_):
    print("SIGTERM pid=%d" % os.getpid(), flush=True)
    os._exit(0)
signal.signal(signal.SIGTERM, stop)
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b'{"data":[{"id":"stand-in"}]}'
        self.send_response(200 if self.path == "/v1/models" else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *_):
        pass
http.server.HTTPServer(("127.0.0.1", port), Handler).serve_forever()
)";

const char* const kExitingScript = "import sys\nsys.exit(3)\n";

const char* const kSilentScript = R"(import os, signal
def stop(*_):
    print("SIGTERM pid=%d" % os.getpid(), flush=True)
    os._exit(0)
signal.signal(signal.SIGTERM, stop)
print("started pid=%d" % os.getpid(), flush=True)
while True:
    signal.pause()
)";

class LauncherTest : public LocalServerTest {
protected:
    LauncherTest()
    {
        ::setenv("ORVANE_ASR_MODEL", "inherited-model", 1);
        resources = *platform.services().paths->resources();
    }
    ~LauncherTest() override { ::unsetenv("ORVANE_ASR_MODEL"); }

    void installInterpreter()
    {
        const fs::path python = LocalServer::interpreter();
        fs::create_directories(python.parent_path());
        fs::create_symlink("/usr/bin/python3", python);
    }
    void installScript(const std::string& text) { test::writeFile(resources / "asr-server.py", text); }
    fs::path serverLog() const { return Log::directory() / "asr-server.log"; }

    // The pid of the n-th "asr server launched pid=N" line (0 when there is none).
    static int launchedPid(int n = 0)
    {
        static const std::regex line("asr server launched pid=([0-9]+)");
        const std::string text = log();
        auto it = std::sregex_iterator(text.begin(), text.end(), line);
        for (int i = 0; i < n && it != std::sregex_iterator(); ++i)
            ++it;
        return it == std::sregex_iterator() ? 0 : std::stoi((*it)[1]);
    }

    // A child that has ended but not been reaped is a zombie; one already reaped is gone.
    static bool hasEnded(int pid)
    {
        const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        return stat.empty() || (close != stat.npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
    }

    // Runs the poll in virtual time until the completion comes; before every 0.5 s step, `ready` (real
    // time, bounded by turns) lets the child get where the step expects it.
    double drive(
        const Outcome<bool>& outcome, const std::function<bool()>& ready = [] { return true; })
    {
        const double start = platform.clock().now();
        for (int step = 0; step < 200 && !outcome.has(); ++step) {
            EXPECT_TRUE(waitUntil([&] { return outcome.has() || platform.loop().pending() > 0; }));
            if (outcome.has())
                break;
            EXPECT_TRUE(waitUntil(ready));
            platform.loop().advanceBy(0.5);
        }
        EXPECT_TRUE(waitUntil([&] { return outcome.has(); }));
        return platform.clock().now() - start;
    }

    fs::path resources;
};

TEST_F(LauncherTest, LaunchesTheScriptAndCompletesOnceItAnswers)
{
    const int port = closedPort();
    LocalServer::setPortForTesting(kTranscription, port);
    installInterpreter();
    installScript(kServingScript);
    test::writeFile(serverLog(), "an earlier run\n");
    ASSERT_TRUE(LocalServer::isServerInstalled());

    Outcome<bool> outcome;
    LocalServer::startServer(25.0, "mlx-community/whisper-large-v3-turbo", outcome.callback());
    EXPECT_FALSE(outcome.has());
    const int pid = launchedPid();
    ASSERT_GT(pid, 0);
    const double elapsed = drive(outcome, [&] {
        return platform::LoopbackPeer::ownerOf(port).kind == platform::LoopbackPeer::Owner::Kind::thisUser ||
               hasEnded(pid);
    });
    ASSERT_TRUE(outcome.value());
    EXPECT_EQ(outcome.calls(), 1);
    EXPECT_EQ(elapsed, 0.5); // the first poll, half a second after the launch

    const std::string output = test::readFile(serverLog());
    EXPECT_EQ(output.rfind("an earlier run\n", 0), 0u) << output; // appended to
    EXPECT_NE(output.find("started pid=" + std::to_string(pid) +
                          " model=mlx-community/whisper-large-v3-turbo argv=--port " + std::to_string(port) + "\n"),
              output.npos)
        << output;

    // Stopping it: SIGTERM, the log line, and the handle is forgotten (a second call does nothing).
    LocalServer::stopLaunchedServer();
    LocalServer::stopLaunchedServer();
    EXPECT_EQ(count(log(), "asr server stopped on quit pid=" + std::to_string(pid) + "\n"), 1);
    EXPECT_TRUE(waitUntil(
        [&] { return test::readFile(serverLog()).find("SIGTERM pid=" + std::to_string(pid)) != std::string::npos; }));
}

TEST_F(LauncherTest, AServerThatExitsEndsThePollAtOnce)
{
    LocalServer::setPortForTesting(kTranscription, closedPort());
    installInterpreter();
    installScript(kExitingScript);

    Outcome<bool> outcome;
    LocalServer::startServer(25.0, "m", outcome.callback());
    const int pid = launchedPid();
    ASSERT_GT(pid, 0);
    const double elapsed = drive(outcome, [&] { return hasEnded(pid); });
    EXPECT_FALSE(outcome.value());
    EXPECT_EQ(elapsed, 0.5);
    EXPECT_NE(log().find("asr server exited before it answered pid=" + std::to_string(pid) + " status=3"),
              std::string::npos);
    // It has ended on its own: stopping finds nothing to stop and says nothing.
    LocalServer::stopLaunchedServer();
    EXPECT_EQ(log().find("asr server stopped"), std::string::npos);
}

TEST_F(LauncherTest, AServerThatNeverAnswersTimesOutPollingEveryHalfSecond)
{
    FakeLocalServer notYet; // a listener of ours that keeps saying no
    notYet.answer("/v1/models", Reply{503, "{}"});
    LocalServer::setPortForTesting(kTranscription, notYet.port());
    installInterpreter();
    installScript(kSilentScript);

    Outcome<bool> outcome;
    LocalServer::startServer(2.0, "m", outcome.callback());
    const int pid = launchedPid();
    ASSERT_GT(pid, 0);
    const double elapsed = drive(outcome);
    EXPECT_FALSE(outcome.value());
    // Polls at 0.5, 1.0, 1.5, 2.0 (not yet later than the deadline) and 2.5; plus the check before the launch.
    EXPECT_EQ(elapsed, 2.5);
    EXPECT_EQ(notYet.requests("/v1/models").size(), 6u);
    EXPECT_NE(log().find("asr server did not answer within 2 s pid=" + std::to_string(pid)), std::string::npos);

    // It is still the launched server: a new launch stops it first. The stand-in says "started" once its
    // SIGTERM handler is in place; a signal before that would end it without a word.
    ASSERT_TRUE(waitUntil(
        [&] { return test::readFile(serverLog()).find("started pid=" + std::to_string(pid)) != std::string::npos; }));
    Outcome<bool> second;
    LocalServer::startServer(0.0, "m", second.callback());
    EXPECT_NE(log().find("asr server stopped before a new launch pid=" + std::to_string(pid)), std::string::npos);
    EXPECT_TRUE(waitUntil(
        [&] { return test::readFile(serverLog()).find("SIGTERM pid=" + std::to_string(pid)) != std::string::npos; }));
    const int secondPid = launchedPid(1);
    EXPECT_GT(secondPid, 0);
    EXPECT_NE(secondPid, pid);
    EXPECT_EQ(drive(second), 0.5); // a time-out of 0: over at the first poll
    EXPECT_FALSE(second.value());

    LocalServer::stopLaunchedServer();
    EXPECT_NE(log().find("asr server stopped on quit pid=" + std::to_string(secondPid)), std::string::npos);
}

TEST_F(LauncherTest, ARunningServerOrAMissingPieceDecidesAtOnce)
{
    LocalServer::setPortForTesting(kTranscription, closedPort());
    Outcome<bool> noInterpreter;
    installScript(kServingScript);
    LocalServer::startServer(25.0, "m", noInterpreter.callback());
    ASSERT_TRUE(noInterpreter.has());
    EXPECT_FALSE(noInterpreter.value());
    EXPECT_FALSE(LocalServer::isServerInstalled());

    installInterpreter();
    fs::remove(resources / "asr-server.py");
    EXPECT_TRUE(LocalServer::isServerInstalled()); // a missing script file still counts as installed
    Outcome<bool> noScript;
    LocalServer::startServer(25.0, "m", noScript.callback());
    ASSERT_TRUE(noScript.has());
    EXPECT_FALSE(noScript.value());
    EXPECT_NE(log().find("asr server not launched: " + (resources / "asr-server.py").string() + " is missing"),
              std::string::npos);

    // A server started by hand answers: true at once, nothing launched, and it is never stopped.
    installScript(kServingScript);
    FakeLocalServer byHand;
    LocalServer::setPortForTesting(kTranscription, byHand.port());
    Outcome<bool> running;
    LocalServer::startServer(25.0, "m", running.callback());
    ASSERT_TRUE(running.has());
    EXPECT_TRUE(running.value());
    LocalServer::stopLaunchedServer();
    EXPECT_EQ(log().find("asr server launched"), std::string::npos);
    EXPECT_EQ(log().find("asr server stopped"), std::string::npos);
    EXPECT_TRUE(LocalServer::probe(LocalServer::transcription()));
    EXPECT_EQ(platform.loop().pending(), 0u);
}

TEST_F(LauncherTest, ALaunchThatFailsIsLogged)
{
    LocalServer::setPortForTesting(kTranscription, closedPort());
    installScript(kServingScript);
    // Executable, but not a program the kernel can run.
    test::writeFile(LocalServer::interpreter(), "not a program");
    fs::permissions(LocalServer::interpreter(), fs::perms::owner_all);
    Outcome<bool> outcome;
    LocalServer::startServer(25.0, "m", outcome.callback());
    ASSERT_TRUE(outcome.has());
    EXPECT_FALSE(outcome.value());
    EXPECT_NE(log().find("asr server launch failed: cannot start " + LocalServer::interpreter().string()),
              std::string::npos)
        << log();
}

// The environment lives beside the rest of the data; one an earlier setup made in the home folder's
// "orvane" is used until there is one in the new place.
TEST_F(LocalServerTest, TheInterpreterIsFoundInTheDataFolderElseInTheEarlierPlace)
{
    const fs::path current = platform::paths().applicationSupport() / "Orvane/asr/bin/python";
    const fs::path earlier = platform::paths().home() / ".local/share/orvane/asr/bin/python";
    EXPECT_EQ(LocalServer::interpreter(), current);
    test::writeFile(earlier, "#!/bin/sh\n");
    EXPECT_EQ(LocalServer::interpreter(), earlier);
    test::writeFile(current, "#!/bin/sh\n");
    EXPECT_EQ(LocalServer::interpreter(), current);
}

// ---- the upload ------------------------------------------------------------------------------------

TEST(LocalServerUpload, TheMultipartFormByteForByte)
{
    const std::string expected = test::readFile(kData / "multipart-all-fields.bin");
    const std::string audio = test::readFile(kData / "audio-snippet.bin");
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(audio.find('\0'), std::string::npos);
    EXPECT_EQ(LocalServer::multipartBody("orvane-00000000-0000-4000-8000-000000000000", audio,
                                         LocalServer::transcription(), true, "de", "Grüße, Kubernetes"),
              expected);
}

TEST_F(LocalServerTest, EachAttemptSendsItsPathAndFields)
{
    FakeTranscriptionServer server; // answers 404 on both paths: all four attempts go out
    LocalServer::setPortForTesting(kTranscription, server.port());
    const std::string audio(320'000, '\x01');

    const struct {
        std::string language, prompt;
        std::vector<std::string> withModel, withoutModel;
    } cases[] = {
        {"", "", {"model", "response_format"}, {"response_format"}},
        {"fr", "", {"model", "language", "response_format"}, {"language", "response_format"}},
        {"", "Kubernetes, Orvane", {"model", "prompt", "response_format"}, {"prompt", "response_format"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language + "|" + c.prompt);
        const std::size_t before = server.uploads().size();
        upload(audio, c.language, c.prompt);
        const auto all = server.uploads();
        ASSERT_EQ(all.size(), before + 4);
        std::vector<std::string> boundaries;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& request = all[before + i];
            const auto form = FakeTranscriptionServer::parseForm(request);
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.path(), i < 2 ? "/v1/audio/transcriptions" : "/inference");
            EXPECT_FALSE(request.hasHeader("Expect"));
            ASSERT_TRUE(form.wellFormed) << i;
            EXPECT_EQ(form.fieldNames(), i % 2 == 0 ? c.withModel : c.withoutModel) << i;
            EXPECT_EQ(form.file, audio);
            EXPECT_EQ(form.fileName, "audio.wav");
            EXPECT_EQ(form.fileType, "audio/wav");
            const std::map<std::string, std::string> values = {{"model", "mlx-community/whisper-large-v3-turbo"},
                                                               {"language", c.language},
                                                               {"prompt", c.prompt},
                                                               {"response_format", "json"}};
            for (const auto& [name, value] : form.fields)
                EXPECT_EQ(value, values.at(name)) << name;
            const std::string type = request.header("Content-Type");
            static const std::regex kType(
                "multipart/form-data; boundary=(orvane-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})");
            std::smatch match;
            ASSERT_TRUE(std::regex_match(type, match, kType)) << type;
            boundaries.push_back(match[1]);
            EXPECT_EQ(request.body, LocalServer::multipartBody(boundaries.back(), audio, LocalServer::transcription(),
                                                               i % 2 == 0, c.language, c.prompt));
        }
        EXPECT_NE(boundaries[0], boundaries[1]); // a fresh boundary for every attempt
    }

    // An endpoint without a model sends the same fields with and without it.
    LocalServer::Endpoint bare = LocalServer::transcription();
    bare.model.clear();
    EXPECT_EQ(LocalServer::multipartBody("b", "x", bare, true, "", ""),
              LocalServer::multipartBody("b", "x", bare, false, "", ""));
}

TEST_F(LocalServerTest, UploadOutcomes)
{
    const std::string kAll = "*";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, Reply>> replies; // path ("*" for both) and its standing answer
        std::string outcome;
        std::size_t requests;
    } cases[] = {
        {"JSON text is trimmed", {{kAll, FakeTranscriptionServer::text("  hello world \n")}}, "text: hello world", 1},
        {"plain text", {{kAll, Reply{200, "\n plain words\t\n", "text/plain"}}}, "text: plain words", 1},
        {"a numeric text is no text: the whole body",
         {{kAll, Reply{200, R"({"text":42})"}}},
         R"(text: {"text":42})",
         1},
        {"an empty text everywhere is the last error",
         {{kAll, FakeTranscriptionServer::text(" \n")}},
         "error: the local server heard nothing",
         4},
        {"a body that is not UTF-8 has no text",
         {{kAll, Reply{200, "\xff\xfe", "text/plain"}}},
         "error: the local server heard nothing",
         4},
        {"a server error everywhere",
         {{kAll, Reply{500, R"({"error":"no model"})"}}},
         "error: the local server could not load its model",
         4},
        {"another status", {{kAll, Reply{418, "teapot"}}}, "error: the local server answered 418", 4},
        {"404 on the first path, text on the second",
         {{"/v1/audio/transcriptions", Reply{404, "not\nhere"}},
          {"/inference", FakeTranscriptionServer::text("found")}},
         "text: found",
         3},
        {"empty text, then 404s: the last error",
         {{"/v1/audio/transcriptions", FakeTranscriptionServer::text("")}, {"/inference", Reply{404, ""}}},
         "error: the local server rejected the request",
         4},
        {"a reply larger than a mebibyte: none of it is text",
         {{kAll, FakeTranscriptionServer::text(std::string(2 << 20, 'w'))}},
         "error: reply too large",
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTranscriptionServer server;
        LocalServer::setPortForTesting(kTranscription, server.port());
        for (const auto& [path, reply] : c.replies) {
            for (const char* p : {"/v1/audio/transcriptions", "/inference"})
                if (path == kAll || path == p)
                    server.answer(p, reply);
        }
        EXPECT_EQ(describe(upload()), c.outcome);
        EXPECT_EQ(server.uploads().size(), c.requests);
    }
    // The 404s of the case with three requests: one line each, the body kept on one line.
    EXPECT_EQ(count(log(), "transcribe /v1/audio/transcriptions answered 404: not here\n"), 2);
    EXPECT_EQ(count(log(), "transcribe /inference answered 500: {\"error\":\"no model\"}\n"), 2);
}

TEST_F(LocalServerTest, TheLogLineQuotesAtMost160CharactersOfABody)
{
    FakeTranscriptionServer server;
    LocalServer::setPortForTesting(kTranscription, server.port());
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "é";
    server.answer("/v1/audio/transcriptions", Reply{422, body, "text/plain"});
    server.answer("/inference", Reply{404, "\xff", "text/plain"});
    EXPECT_EQ(describe(upload()), "error: the local server rejected the request");
    EXPECT_EQ(
        count(log(), "transcribe /v1/audio/transcriptions answered 422: " + platform::Text::prefix(body, 160) + "\n"),
        2);
    EXPECT_EQ(count(log(), "transcribe /inference answered 404: \n"), 2);
}

TEST_F(LocalServerTest, ADroppedConnectionIsTriedOnEveryPathAndReported)
{
    FakeTranscriptionServer server;
    LocalServer::setPortForTesting(kTranscription, server.port());
    server.answer("/v1/audio/transcriptions", Reply{0, "", "", true});
    server.answer("/inference", Reply{0, "", "", true});
    const auto result = upload();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::transport);
    EXPECT_FALSE(result.error().description().empty());
    EXPECT_EQ(server.uploads().size(), 4u);
}

TEST_F(LocalServerTest, AServerThatIsNotThereEndsTheUploadAtOnce)
{
    // Nothing listens: not running, without a request and before tryNext returns.
    LocalServer::setPortForTesting(kTranscription, closedPort());
    TextOutcome outcome;
    LocalServer::tryNext("audio", LocalServer::transcription(), "", "", LocalServer::transcriptionAttempts(),
                         outcome.callback());
    ASSERT_TRUE(outcome.has());
    EXPECT_EQ(outcome.value().error().kind, Kind::notRunning);

    // The listener is ours, but the connection is refused (the server went away between the check and the
    // request): the first refusal is the answer.
    FakeTranscriptionServer server;
    LocalServer::setPortForTesting(kTranscription, server.port());
    auto scripted = std::make_shared<test::ScriptedHttp>();
    scripted->failNext(platform::HttpError{platform::HttpError::Kind::cannotConnect, "Connection refused"});
    platform.services().http = scripted;
    platform.apply();
    const auto result = upload();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::transport);
    EXPECT_EQ(result.error().description(), "Could not connect to the server.");
    ASSERT_EQ(scripted->requests().size(), 1u);
    EXPECT_EQ(scripted->requests()[0].url,
              "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/audio/transcriptions");
    EXPECT_EQ(scripted->requests()[0].timeoutSeconds, 60.0);

    // No attempts at all: the error of a complete failure.
    TextOutcome none;
    LocalServer::tryNext("audio", LocalServer::transcription(), "", "", {}, none.callback());
    ASSERT_TRUE(none.has());
    EXPECT_EQ(none.value().error().description(), "the local server rejected the request");
}

// ---- the rewrite -----------------------------------------------------------------------------------

TEST(LocalServerRewrite, SystemPromptAndRequestBody)
{
    const std::string prompt(LocalServer::rewriteSystemPrompt());
    EXPECT_EQ(platform::Text::length(prompt), 372u);
    EXPECT_EQ(count(prompt, "\n"), 2);
    EXPECT_EQ(prompt.substr(prompt.rfind('\n') + 1), "/no_think");

    const auto body =
        nlohmann::json::parse(LocalServer::rewriteBody("so um hello", LocalServer::rewriteEndpoint(), false));
    EXPECT_EQ(body["temperature"], 0);
    EXPECT_TRUE(body["temperature"].is_number_integer());
    EXPECT_EQ(body["messages"],
              nlohmann::json::parse(R"([{"role":"system","content":)" + nlohmann::json(prompt).dump() +
                                    R"(},{"role":"user","content":"so um hello"}])"));
    EXPECT_FALSE(body.contains("model"));
    EXPECT_EQ(body.size(), 3u);

    const auto withModel = nlohmann::json::parse(LocalServer::rewriteBody("x", LocalServer::rewriteEndpoint(), true));
    EXPECT_EQ(withModel["model"], "mlx-community/Qwen3-1.7B-4bit");
    LocalServer::Endpoint bare = LocalServer::rewriteEndpoint();
    bare.model.clear();
    EXPECT_FALSE(nlohmann::json::parse(LocalServer::rewriteBody("x", bare, true)).contains("model"));

    // max_tokens counts characters, not bytes.
    const struct {
        std::size_t characters;
        int maxTokens;
    } tokens[] = {{0, 64}, {127, 64}, {128, 64}, {129, 64}, {130, 65}, {300, 150}};
    for (const auto& t : tokens) {
        std::string text;
        for (std::size_t i = 0; i < t.characters; ++i)
            text += "é";
        EXPECT_EQ(
            nlohmann::json::parse(LocalServer::rewriteBody(text, LocalServer::rewriteEndpoint(), false))["max_tokens"],
            t.maxTokens)
            << t.characters;
    }
}

TEST(LocalServerRewrite, ParseRewrite)
{
    const std::string ten = "abcdefghij";
    const struct {
        std::string reply, original, expected;
    } cases[] = {
        {"  Hello there.\n", "hello there", "Hello there."},
        {"Output: Text: Hello there.", "hello there", "Hello there."},
        {"output:text:Hello there.", "hello there", "Hello there."},
        {"Text: Output: Hello there.", "hello there", "Output: Hello there."},
        {"Corrected text: Corrected: hello", "hello", "hello"},
        {"\"Hello there.\"", "hello there", "Hello there."},
        {"' Hello there. '", "hello there", "Hello there."},
        {"Output: \"Hello there.\"", "hello there", "Hello there."},
        {"\u201cHello there.\u201d", "hello there", "\u201cHello there.\u201d"},
        {"\"Hello there.'", "hello there", "\"Hello there.'"},
        {"\"\"", "hello", "hello"}, // nothing left
        {"Output:", "hello", "hello"},
        {"abcde", ten, ten},       // exactly half
        {"abcdef", ten, "abcdef"}, // 6 of 10
        {std::string(19, 'x'), ten, std::string(19, 'x')},
        {std::string(20, 'x'), ten, ten}, // exactly twice
        {"ééééé", "aaaaaaaa", "ééééé"},   // 5 of 8 characters (10 bytes)
        {"anything", "", "anything"},     // an empty original: ratio 1
        {"   ", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalServer::parseRewrite(c.reply, c.original), c.expected)
            << "[" << c.reply << "] for [" << c.original << "]";
}

TEST_F(LocalServerTest, RewriteRetriesWithTheModelAfterAFailedFirstAttempt)
{
    const std::string kTransport = "a transport error";
    const struct {
        const char* what;
        Reply first;
        std::optional<Reply> second; // none: the first answer again
        std::string outcome;
        std::size_t requests;
    } cases[] = {
        {"accepted at once", FakeRewriteServer::completion(" So, hello there. "), std::nullopt,
         "text: So, hello there.", 1},
        {"404, then text", Reply{404, "{}"}, FakeRewriteServer::completion("Hello there."), "text: Hello there.", 2},
        {"whitespace, then text", FakeRewriteServer::completion(" \n "), FakeRewriteServer::completion("Hello there."),
         "text: Hello there.", 2},
        {"two failures: the second one's error", Reply{500, "{}"}, Reply{422, "{}"},
         "error: the local server rejected the request", 2},
        {"an empty 2xx body", Reply{200, ""}, std::nullopt, "error: the local server answered 200", 2},
        {"not JSON", Reply{200, "hello"}, std::nullopt, "error: the local server heard nothing", 2},
        {"no choices", Reply{200, R"({"choices":[]})"}, std::nullopt, "error: the local server heard nothing", 2},
        {"a choice that is not an object", Reply{200, R"({"choices":[{"message":{"content":"hi"}},1]})"}, std::nullopt,
         "error: the local server heard nothing", 2},
        {"content not a string", Reply{200, R"({"choices":[{"message":{"content":7}}]})"}, std::nullopt,
         "error: the local server heard nothing", 2},
        {"a dropped connection", Reply{0, "", "", true}, std::nullopt, kTransport, 2},
        {"a reply too short is the text itself", FakeRewriteServer::completion("Hi"), std::nullopt,
         "text: so um hello there", 1},
        {"a reply larger than a mebibyte", FakeRewriteServer::completion(std::string(2 << 20, 'w')), std::nullopt,
         "error: reply too large", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRewriteServer server;
        LocalServer::setPortForTesting(kRewrite, server.port());
        server.queue(FakeRewriteServer::path, c.first);
        server.answer(FakeRewriteServer::path, c.second.value_or(c.first));
        const auto result = rewrite("so um hello there");
        if (c.outcome == kTransport) { // the HTTP library's own words
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, Kind::transport);
        } else {
            EXPECT_EQ(describe(result), c.outcome);
        }
        const auto chats = server.chats();
        ASSERT_EQ(chats.size(), c.requests);
        EXPECT_FALSE(chats[0].contains("model"));
        if (chats.size() == 2) {
            EXPECT_EQ(chats[1]["model"], "mlx-community/Qwen3-1.7B-4bit");
        }
        const auto request = server.requests(FakeRewriteServer::path)[0];
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(chats[0], nlohmann::json::parse(
                                LocalServer::rewriteBody("so um hello there", LocalServer::rewriteEndpoint(), false)));
    }
    EXPECT_EQ(count(log(), "rewrite rejected 2/17 chars: Hi\n"), 1);
}

TEST_F(LocalServerTest, ARejectedReplyIsLoggedOnOneLine)
{
    FakeRewriteServer server;
    LocalServer::setPortForTesting(kRewrite, server.port());
    std::string longReply = "Sure!\nHere it is: ";
    while (platform::Text::length(longReply) < 300)
        longReply += "word ";
    server.answer(FakeRewriteServer::path, FakeRewriteServer::completion(longReply));
    std::vector<std::string> rejections;
    EXPECT_EQ(describe(rewrite("hello there", &rejections)), "text: hello there");
    std::string excerpt = platform::Text::prefix(longReply, 140);
    excerpt[5] = ' ';
    const std::string line =
        "rewrite rejected " + std::to_string(platform::Text::length(longReply)) + "/11 chars: " + excerpt;
    EXPECT_EQ(count(log(), line + "\n"), 1);
    // The caller is told the same.
    EXPECT_EQ(rejections, std::vector<std::string>{line});

    // The same text back is not a rejection.
    server.answer(FakeRewriteServer::path, FakeRewriteServer::completion("hello there"));
    EXPECT_EQ(describe(rewrite("hello there", &rejections)), "text: hello there");
    EXPECT_EQ(count(log(), "rewrite rejected"), 1);
    EXPECT_EQ(rejections.size(), 1u);
}

TEST_F(LocalServerTest, ARewriteServerThatIsNotThereIsNotAskedTwice)
{
    LocalServer::setPortForTesting(kRewrite, closedPort());
    TextOutcome outcome;
    LocalServer::rewrite("hello", LocalServer::rewriteEndpoint(), 5.0, outcome.callback());
    ASSERT_TRUE(outcome.has());
    EXPECT_EQ(outcome.calls(), 1);
    EXPECT_EQ(outcome.value().error().kind, Kind::notRunning);

    // A refused connection is a transport error, and the attempt with the model follows.
    FakeRewriteServer server;
    LocalServer::setPortForTesting(kRewrite, server.port());
    auto scripted = std::make_shared<test::ScriptedHttp>();
    scripted->failNext(platform::HttpError{platform::HttpError::Kind::cannotConnect, "Connection refused"});
    scripted->respondNext(platform::HttpResponse{200, {}, R"({"choices":[{"message":{"content":"Hello."}}]})"});
    platform.services().http = scripted;
    platform.apply();
    EXPECT_EQ(describe(rewrite("hello")), "text: Hello.");
    ASSERT_EQ(scripted->requests().size(), 2u);
    EXPECT_EQ(scripted->requests()[1].url,
              "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/chat/completions");
    EXPECT_EQ(scripted->requests()[1].timeoutSeconds, 5.0);
}
