// The local transcription server for real: tools/setup-asr.sh makes the interpreter in a temp home,
// LocalServer launches resources/asr-server.py with it over the real process launcher, recordings of
// Debian's pocketsphinx-testdata go up over real HTTP (libcurl), and the text that comes back, cleaned up,
// is the text the on-device engine gives the same recording.
//
// The server is a child process and the recognisers run on threads of their own, so this test waits on
// real time: every wait is bounded by a steady-clock deadline that only turns a hang into a failure. Time
// of the main loop stays virtual: the launcher's polls run when the test moves it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ScriptedAudio.h"
#include "StandInServer.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "dictation/LocalServer.h"
#include "dictation/TextPipeline.h"
#include "foundations/Log.h"
#include "platform/curl/CurlHttp.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/sphinx/SphinxPlatform.h"

using namespace orvane;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kSourceDir = ORVANE_SOURCE_DIR;
const fs::path kRecordings = "/usr/share/pocketsphinx/test/data/librivox";
const std::string kServedModel = "pocketsphinx/en-us";
// The capture tap's buffer size, as the on-device engine is fed while dictating.
constexpr std::size_t kBufferFrames = 2048;
constexpr auto kPatience = std::chrono::seconds(60);

bool acceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

// The 44-byte header of a WAV file of 16-bit PCM with no samples.
std::string wavHeader(std::uint32_t rate, std::uint16_t channels)
{
    std::string header;
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    header += "RIFF";
    put(36, 4);
    header += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);
    put(channels * 2u, 2);
    put(16, 2);
    header += "data";
    put(0, 4);
    return header;
}

// A process that has ended: gone, or a zombie waiting for its parent. A process in the middle of exiting
// can give no stat for a moment while it still exists: only one that signals cannot reach is gone.
bool hasEnded(int pid)
{
    const std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty())
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A value handed over from another thread. Shared with the callback that fills it, so that a callback
// arriving after the test gave up touches nothing that has gone.
template <class T> class Handoff {
public:
    void put(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    std::optional<T> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_value, std::nullopt);
    }

private:
    std::mutex m_mutex;
    std::optional<T> m_value;
};

class LocalServerE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kRecordings))
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        platform.services().http = platform::makeCurlHttp();
        platform.services().processes = platform::makePosixProcessLauncher();
        platform.services().speech = platform::makeSphinxSpeech();
        platform.apply();

        const std::string installed = test::installStandInServer(platform.root(), kSourceDir);
        ASSERT_EQ(installed, "");
        ASSERT_EQ(LocalServer::interpreter(), platform.root() / "home/.local/share/Orvane/asr/bin/python");
        ASSERT_TRUE(LocalServer::isServerInstalled());

        port = test::freePort();
        ASSERT_GT(port, 0);
        LocalServer::setPortForTesting(LocalServer::transcription().id, port);
        endpoint = LocalServer::transcription();
    }

    void TearDown() override
    {
        LocalServer::stopLaunchedServer(); // never leaves a server behind, whatever failed
        LocalServer::setPortForTesting(LocalServer::transcription().id, std::nullopt);
        Log::queue().sync([] {});
    }

    // Runs the main loop until the value arrives; virtual time moves by `step` each turn when it is set.
    template <class T>
    std::optional<T> await(const std::shared_ptr<Handoff<T>>& handoff, std::optional<double> step = std::nullopt)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto value = handoff->take())
                return value;
            if (step)
                platform.loop().advanceBy(*step);
            else
                platform.loop().runUntilIdle();
            std::this_thread::yield();
        }
        return handoff->take();
    }

    std::string serverLog() const
    {
        return test::readFile(platform.root() / "home/.local/share/Orvane/logs/asr-server.log");
    }

    // Launches the server through LocalServer as a dictation would, waiting until it says it listens before
    // virtual time moves, so that the launcher's poll finds it answering.
    void startServer()
    {
        auto started = std::make_shared<Handoff<bool>>();
        LocalServer::startServer(25, LocalServer::transcription().model, [started](bool ok) { started->put(ok); });
        const std::string listening = "listening on http://127.0.0.1:" + std::to_string(port) + " with " + kServedModel;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (serverLog().find(listening) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_NE(serverLog().find(listening), std::string::npos) << serverLog();
        const auto ok = await(started, 0.5);
        ASSERT_TRUE(ok.has_value()) << "startServer never completed";
        ASSERT_TRUE(*ok) << serverLog();
    }

    // The recording's text over the upload protocol, cleaned up.
    std::string uploaded(const fs::path& recording)
    {
        auto reply = std::make_shared<Handoff<LocalServer::TextResult>>();
        LocalServer::tryNext(test::readFile(recording), endpoint, "", "", LocalServer::transcriptionAttempts(),
                             [reply](LocalServer::TextResult result) { reply->put(std::move(result)); });
        auto result = await(reply);
        EXPECT_TRUE(result.has_value()) << "the upload never completed";
        if (!result)
            return {};
        EXPECT_TRUE(result->ok()) << result->error().description() << "\n" << serverLog();
        return result->ok() ? TextPipeline::process(result->value(), TextPipeline::optionsFromPreferences())
                            : std::string();
    }

    // The recording's text from the on-device engine, fed as the capture tap feeds it, cleaned up.
    std::string onDevice(const fs::path& recording)
    {
        const auto audio = test::ScriptedAudio::readWAV(recording);
        EXPECT_TRUE(audio) << recording;
        const auto recognizer = platform::speech().recognizer("en-US");
        EXPECT_TRUE(recognizer) << "pocketsphinx-en-us is not installed";
        if (!audio || !recognizer)
            return {};
        auto outcome = std::make_shared<Handoff<std::optional<std::string>>>(); // the text; nothing for an error
        auto request = recognizer->makeRequest();
        auto task = recognizer->startTask(request, [outcome](std::optional<platform::RecognitionResult> result,
                                                             std::optional<platform::PlatformError> error) {
            if (error)
                outcome->put(std::nullopt);
            else if (result && result->isFinal)
                outcome->put(result->text);
        });
        const auto samples = audio->channel(0);
        for (std::size_t start = 0; start < samples.size(); start += kBufferFrames) {
            const auto piece = samples.subspan(start, std::min(kBufferFrames, samples.size() - start));
            request->append(std::make_shared<platform::AudioBuffer>(
                platform::AudioBuffer::fromChannels(audio->format().sampleRate, {{piece.begin(), piece.end()}})));
        }
        request->endAudio();
        const auto text = await(outcome);
        task->cancel();
        EXPECT_TRUE(text.has_value()) << "the on-device engine never finished";
        EXPECT_TRUE(text && *text) << "the on-device engine failed";
        return text && *text ? TextPipeline::process(**text, TextPipeline::optionsFromPreferences()) : std::string();
    }

    platform::HttpResponse exchange(const std::string& method, const std::string& path,
                                    const std::string& contentType = {}, const std::string& body = {})
    {
        platform::HttpRequest request;
        request.method = method;
        request.url = "http://127.0.0.1:" + std::to_string(port) + path;
        if (!contentType.empty())
            request.headers.emplace_back("Content-Type", contentType);
        request.body = body;
        request.timeoutSeconds = 30;
        auto result = platform::http().send(request);
        EXPECT_TRUE(result.ok()) << method << " " << path << ": " << result.error().description();
        return result.ok() ? result.value() : platform::HttpResponse{};
    }

    test::TestPlatform platform;
    int port = 0;
    LocalServer::Endpoint endpoint;
};

TEST_F(LocalServerE2ETest, DictatesAsTheOnDeviceEngineAndStopsCleanly)
{
    const fs::path recording = kRecordings / "sense_and_sensibility_01_austen_64kb-0870.wav";
    const std::string onDeviceText = onDevice(recording);
    ASSERT_NE(onDeviceText.find("leisure to consider"), std::string::npos) << onDeviceText;

    ASSERT_NO_FATAL_FAILURE(startServer());
    EXPECT_NE(serverLog().find("ORVANE_ASR_MODEL names " + LocalServer::transcription().model), std::string::npos)
        << "the model it cannot run is named in its log\n"
        << serverLog();

    // The same words as the on-device engine; and every upload is decoded afresh, so another recording in
    // between changes nothing.
    const std::string expected = uploaded(recording);
    EXPECT_NE(expected.find("leisure to consider"), std::string::npos) << expected;
    EXPECT_FALSE(uploaded(kRecordings / "sense_and_sensibility_01_austen_64kb-0880.wav").empty());
    EXPECT_EQ(uploaded(recording), expected);

    const auto models = exchange("GET", "/v1/models");
    EXPECT_EQ(models.status, 200);
    EXPECT_EQ(json::parse(models.body, nullptr, false)["data"][0]["id"], kServedModel) << models.body;

    const auto ready = exchange("GET", "/v1/install?model=" + kServedModel);
    EXPECT_EQ(json::parse(ready.body, nullptr, false)["state"], "ready") << ready.body;
    const auto other =
        json::parse(exchange("POST", "/v1/install", "application/json", json{{"model", endpoint.model}}.dump()).body,
                    nullptr, false);
    EXPECT_EQ(other["state"], "failed") << other;
    EXPECT_TRUE(other["error"].is_string()) << other;

    // Malformed requests: a 4xx with a JSON error, and the server keeps serving.
    const std::string boundary = "orvane-E2E";
    const std::string textPart = "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson" + "\r\n--" +
                                 boundary + "--\r\n";
    const std::string stereoPart = "--" + boundary +
                                   "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n\r\n" +
                                   wavHeader(16000, 2) + "\r\n--" + boundary + "--\r\n";
    const struct {
        const char* what;
        std::string method, path, contentType, body;
        int status;
    } malformed[] = {
        {.what = "no file part",
         .method = "POST",
         .path = "/v1/audio/transcriptions",
         .contentType = "multipart/form-data; boundary=" + boundary,
         .body = textPart,
         .status = 400},
        {.what = "a stereo recording",
         .method = "POST",
         .path = "/inference",
         .contentType = "multipart/form-data; boundary=" + boundary,
         .body = stereoPart,
         .status = 415},
        {.what = "not a form",
         .method = "POST",
         .path = "/inference",
         .contentType = "application/json",
         .body = "{}",
         .status = 415},
        {.what = "install body not JSON",
         .method = "POST",
         .path = "/v1/install",
         .contentType = "application/json",
         .body = "{\"model\":",
         .status = 400},
        {.what = "install model not UTF-8",
         .method = "GET",
         .path = "/v1/install?model=%FF",
         .contentType = "",
         .body = "",
         .status = 400},
        {.what = "unknown path", .method = "GET", .path = "/v1/nothing", .contentType = "", .body = "", .status = 404},
    };
    for (const auto& c : malformed) {
        const auto answer = exchange(c.method, c.path, c.contentType, c.body);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        EXPECT_TRUE(json::parse(answer.body, nullptr, false)["error"].is_string()) << c.what << ": " << answer.body;
    }
    EXPECT_EQ(exchange("GET", "/v1/models").status, 200);

    // Stopped: the process ends through its clean path and the port closes.
    const std::string launched = Log::tail(1 << 16);
    const auto mark = launched.rfind("asr server launched pid=");
    ASSERT_NE(mark, std::string::npos) << launched;
    const int pid = std::stoi(launched.substr(mark + std::string("asr server launched pid=").size()));
    LocalServer::stopLaunchedServer();
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!(hasEnded(pid) && !acceptsConnections(port)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(hasEnded(pid)) << "pid " << pid << " still runs";
    EXPECT_FALSE(acceptsConnections(port));
    EXPECT_NE(serverLog().find(" stopped\n"), std::string::npos) << serverLog();
}

} // namespace
