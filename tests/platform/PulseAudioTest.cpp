// The PulseAudio capture backend against a private sound server (PulseServer.h) that each test starts and
// stops.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pulse/def.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <sstream>
#include <thread>

#include "PulseServer.h"
#include "TestPlatform.h"
#include "platform/pulse/PulsePlatform.h"

extern char** environ;

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::AudioBufferRef;
using platform::AudioFormat;
using test::pactl;
using test::PulseServer;
using test::sandbox;

constexpr auto deadline = 5s;
constexpr std::size_t bufferFrames = 2048;
// A little over a second of 48 kHz audio.
constexpr std::size_t secondOfBuffers = 24;

// The lines of `pactl list <kind> short` that mention word.
int countListed(const std::string& kind, const std::string& word)
{
    std::istringstream lines(pactl({"list", kind, "short"}).text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(word) != std::string::npos;
    return count;
}

// The format of a source as `pactl list sources short` prints it ("float32le 1ch 32000Hz").
AudioFormat listedFormat(const std::string& source)
{
    std::istringstream lines(pactl({"list", "sources", "short"}).text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, name, driver, sampleFormat, channels, rate;
        fields >> index >> name >> driver >> sampleFormat >> channels >> rate;
        if (name == source)
            return {std::stod(rate), std::stoi(channels)};
    }
    return {};
}

// The main loop of these tests: work posted from the backend's thread waits here until the test runs it.
class WaitingLoop final : public platform::MainLoop {
public:
    void post(std::function<void()> fn) override
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(fn));
        m_changed.notify_all();
    }
    void postAfter(double, std::function<void()> fn) override { post(std::move(fn)); }
    std::shared_ptr<platform::Timer> startTimer(double, std::function<void()>, bool) override { return nullptr; }
    bool isMainThread() const override { return std::this_thread::get_id() == m_main; }

    // Runs the next posted function, waiting for it up to the deadline; false when none came.
    bool runNext(std::chrono::steady_clock::duration wait = deadline)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, wait, [this] { return !m_queue.empty(); }))
            return false;
        auto fn = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        fn();
        return true;
    }
    std::size_t pending() const
    {
        std::lock_guard lock(m_mutex);
        return m_queue.size();
    }

private:
    std::thread::id m_main = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
};

// A tap that keeps every buffer and notes whether it ever ran on the main thread.
class Collector {
public:
    std::function<void(const AudioBufferRef&)> tap()
    {
        return [this](const AudioBufferRef& buffer) {
            std::lock_guard lock(m_mutex);
            m_onMainThread = m_onMainThread || std::this_thread::get_id() == m_main;
            m_buffers.push_back(buffer);
            m_changed.notify_all();
        };
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, deadline, [&] { return m_buffers.size() >= count; });
    }
    std::vector<AudioBufferRef> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_buffers, {});
    }
    bool ranOnMainThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_onMainThread;
    }

private:
    const std::thread::id m_main = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<AudioBufferRef> m_buffers;
    bool m_onMainThread = false;
};

// The frequency of one channel of consecutive buffers, from its rising zero crossings.
double frequency(const std::vector<AudioBufferRef>& buffers, int channel)
{
    int crossings = 0;
    std::size_t frames = 0;
    float previous = 0;
    bool first = true;
    for (const auto& buffer : buffers) {
        for (float sample : buffer->channel(channel)) {
            if (!first && previous < 0 && sample >= 0)
                ++crossings;
            previous = sample;
            first = false;
        }
        frames += buffer->frameLength();
    }
    return frames == 0 ? 0 : crossings * buffers.front()->format().sampleRate / static_cast<double>(frames);
}

// The power of one frequency in channel 0 of consecutive buffers (Goertzel), for audio that is not a clean
// tone: what comes out of the echo canceller is noisy near zero, where crossings count wrong.
double power(const std::vector<AudioBufferRef>& buffers, double hertz)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hertz / buffers.front()->format().sampleRate);
    double s1 = 0, s2 = 0;
    for (const auto& buffer : buffers)
        for (float sample : buffer->channel(0)) {
            const double s0 = sample + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

double rms(const std::vector<AudioBufferRef>& buffers, int channel)
{
    double sum = 0;
    std::size_t count = 0;
    for (const auto& buffer : buffers)
        for (float sample : buffer->channel(channel)) {
            sum += double(sample) * sample;
            ++count;
        }
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

// Context switches of the backend's threads (those named "orvane-pulse"): they stay put while none of them
// wakes.
long backendThreadSwitches()
{
    long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name != "orvane-pulse")
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// The platform every test runs on: fakes, with the waiting main loop in place of the manual one.
class Platform {
public:
    Platform()
    {
        m_platform.services().mainLoop = m_loop;
        m_platform.apply();
    }
    WaitingLoop& loop() { return *m_loop; }

private:
    test::TestPlatform m_platform;
    std::shared_ptr<WaitingLoop> m_loop = std::make_shared<WaitingLoop>();
};

class PulseAudioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // Installs a tap of the format the controller asks for (mono for an input of two or more channels),
    // starts the engine and waits for a second of buffers.
    std::vector<AudioBufferRef> captureSecond(platform::AudioEngine& engine, int tapChannels = 1)
    {
        const AudioFormat input = engine.inputFormat();
        engine.installTap(bufferFrames, {input.sampleRate, tapChannels}, collector.tap());
        if (auto error = engine.start())
            ADD_FAILURE() << "start: " << error->domain << " " << error->code << ": " << error->description;
        EXPECT_TRUE(collector.waitFor(secondOfBuffers)) << server.logText();
        return collector.take();
    }

    Platform platform;
    PulseServer server;
    Collector collector;
};

void expectTone(const std::vector<AudioBufferRef>& buffers, AudioFormat format, double hertz)
{
    ASSERT_FALSE(buffers.empty());
    for (const auto& buffer : buffers) {
        EXPECT_EQ(buffer->frameLength(), bufferFrames);
        EXPECT_EQ(buffer->format(), format);
    }
    for (int c = 0; c < format.channels; ++c) {
        EXPECT_NEAR(frequency(buffers, c), hertz, hertz * 0.02) << "channel " << c;
        EXPECT_GT(rms(buffers, c), 0.05) << "channel " << c;
    }
}

struct CaptureCase {
    const char* source;
    AudioFormat input;
    int tapChannels;
};

class PulseAudioCaptureTest : public PulseAudioTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(PulseAudioCaptureTest, DeliversTheSourceInTheTapFormat)
{
    const CaptureCase& c = GetParam();
    ASSERT_EQ(pactl({"set-default-source", c.source}).status, 0);
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    EXPECT_EQ(engine->inputFormat(), c.input);

    auto buffers = captureSecond(*engine, c.tapChannels);
    EXPECT_TRUE(engine->isRunning());
    expectTone(buffers, {48000, c.tapChannels}, 440);
    EXPECT_FALSE(collector.ranOnMainThread());

    engine->removeTap();
    engine->stop();
    EXPECT_FALSE(engine->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Sources, PulseAudioCaptureTest,
                         ::testing::Values(CaptureCase{"orvane_test_sine440", {48000, 1}, 1},
                                           // Two equal channels: their mean is the tone; interleaved
                                           // samples taken as frames would read as 880 Hz.
                                           CaptureCase{"orvane_test_stereo", {48000, 2}, 1},
                                           CaptureCase{"orvane_test_stereo", {48000, 2}, 2}));

// The largest break in a tone of consecutive buffers (test::largestBreak).
double largestBreak(const std::vector<AudioBufferRef>& buffers, double hertz)
{
    std::vector<float> samples;
    for (const auto& buffer : buffers)
        samples.insert(samples.end(), buffer->channel(0).begin(), buffer->channel(0).end());
    return test::largestBreak(samples, hertz, buffers.front()->format().sampleRate);
}

TEST_F(PulseAudioTest, ATapReplacedByOneOfTheSameShapeGoesOnWithoutABreak)
{
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    // Buffers of another length than the server's fragments (asked for before any tap), so that frames wait
    // for the next buffer when the tap is replaced.
    constexpr std::size_t frames = 1500;
    Collector second;
    ASSERT_FALSE(engine->start().has_value());
    engine->installTap(frames, {48000, 1}, collector.tap());
    ASSERT_TRUE(collector.waitFor(8));
    engine->installTap(frames, {48000, 1}, second.tap());
    auto first = collector.take();
    ASSERT_TRUE(second.waitFor(8));
    engine->removeTap();
    auto buffers = std::move(first);
    for (auto& buffer : second.take())
        buffers.push_back(std::move(buffer));
    for (const auto& buffer : buffers)
        EXPECT_EQ(buffer->frameLength(), frames);
    EXPECT_NEAR(frequency(buffers, 0), 440, 440 * 0.02);
    EXPECT_LT(largestBreak(buffers, 440), 1e-4);
}

TEST_F(PulseAudioTest, NamesTheDefaultSource)
{
    auto audio = platform::makePulseAudio();
    EXPECT_EQ(audio->defaultInputName(), "Sine source at 440 Hz");
    ASSERT_EQ(pactl({"set-default-source", "orvane_test_sine880"}).status, 0);
    EXPECT_EQ(audio->defaultInputName(), "Sine source at 880 Hz");
    EXPECT_EQ(audio->microphoneAuthorization(), platform::Authorization::authorized);
}

TEST_F(PulseAudioTest, RouteChangeIsAnnouncedOnTheMainLoopAndTheTapFollowsIt)
{
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    int announced = 0;
    auto observation = platform::notifications().observe(platform::Audio::configurationChanged, [&] {
        EXPECT_TRUE(platform::mainLoop().isMainThread());
        ++announced;
    });

    expectTone(captureSecond(*engine), {48000, 1}, 440);
    // Capture itself changes source states on the server; none of that is a route change.
    EXPECT_EQ(platform.loop().pending(), 0u);

    ASSERT_EQ(pactl({"set-default-source", "orvane_test_sine880"}).status, 0);
    ASSERT_TRUE(platform.loop().runNext());
    EXPECT_EQ(announced, 1);

    // What the controller does on the notification: the tap again, in the input's format, and a start when
    // the engine no longer runs.
    collector.take();
    EXPECT_EQ(audio->defaultInputName(), "Sine source at 880 Hz");
    const AudioFormat input = engine->inputFormat();
    EXPECT_EQ(input, (AudioFormat{48000, 1}));
    engine->installTap(bufferFrames, input, collector.tap());
    if (!engine->isRunning()) {
        EXPECT_FALSE(engine->start().has_value());
    }
    ASSERT_TRUE(collector.waitFor(secondOfBuffers + 2));
    auto buffers = collector.take();
    // The first buffers may still hold audio gathered before the switch.
    buffers.erase(buffers.begin(), buffers.begin() + 2);
    expectTone(buffers, {48000, 1}, 880);

    // Stopped, the engine neither announces nor wakes for what happens on the server.
    engine->removeTap();
    engine->stop();
    // One question to the server first: its answer comes after whatever the stop still has in flight; then
    // a moment for the backend's thread to go back to sleep.
    EXPECT_EQ(audio->defaultInputName(), "Sine source at 880 Hz");
    std::this_thread::sleep_for(100ms);
    const long switches = backendThreadSwitches();
    ASSERT_GT(switches, 0) << "the backend's thread is there";
    ASSERT_EQ(pactl({"set-default-source", "orvane_test_sine440"}).status, 0);
    ASSERT_EQ(pactl({"set-source-volume", "orvane_test_sine880", "50%"}).status, 0);
    EXPECT_FALSE(platform.loop().runNext(300ms));
    EXPECT_EQ(backendThreadSwitches(), switches);
    EXPECT_EQ(announced, 1);
}

TEST_F(PulseAudioTest, VoiceProcessingRecordsFromAnEchoCancellerOnTheDefaultSource)
{
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    const auto error = engine->setVoiceProcessingEnabled(true);
    if (error) {
        // The filter cannot load on this machine: a clean error, and capture of the plain source.
        EXPECT_EQ(error->domain, "PulseAudio");
        EXPECT_NE(error->code, 0);
        EXPECT_FALSE(error->description.empty());
        EXPECT_FALSE(engine->isVoiceProcessingEnabled());
        expectTone(captureSecond(*engine), {48000, 1}, 440);
        return;
    }
    EXPECT_TRUE(engine->isVoiceProcessingEnabled());
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 1);
    const AudioFormat filtered = listedFormat("orvane_echo_cancel");
    ASSERT_GT(filtered.sampleRate, 0);
    EXPECT_EQ(engine->inputFormat(), filtered);
    int announced = 0;
    auto observation = platform::notifications().observe(platform::Audio::configurationChanged, [&] { ++announced; });

    // The canceller works on the tone; the tone comes through.
    auto buffers = captureSecond(*engine, 1);
    for (const auto& buffer : buffers) {
        EXPECT_EQ(buffer->frameLength(), bufferFrames);
        EXPECT_EQ(buffer->format(), (AudioFormat{filtered.sampleRate, 1}));
    }
    EXPECT_GT(power(buffers, 440), 100 * power(buffers, 880));

    // The user picks another microphone: the canceller moves to it with the tap.
    ASSERT_EQ(pactl({"set-default-source", "orvane_test_sine880"}).status, 0);
    ASSERT_TRUE(platform.loop().runNext());
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(engine->inputFormat(), filtered);
    engine->installTap(bufferFrames, {filtered.sampleRate, 1}, collector.tap());
    if (!engine->isRunning()) {
        EXPECT_FALSE(engine->start().has_value());
    }
    collector.take();
    ASSERT_TRUE(collector.waitFor(secondOfBuffers));
    buffers = collector.take();
    EXPECT_GT(power(buffers, 880), 100 * power(buffers, 440));
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 1);
    EXPECT_EQ(platform.loop().pending(), 0u) << "moving the canceller is no route change of its own";

    // A second engine of the same service shares the filter.
    auto second = audio->makeEngine();
    EXPECT_FALSE(second->setVoiceProcessingEnabled(true).has_value());
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 1);

    engine.reset();
    second.reset();
    audio.reset();
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 0);
}

TEST_F(PulseAudioTest, VoiceProcessingThatCannotLoadIsACleanErrorAndCaptureGoesOn)
{
    server.stop();
    ASSERT_TRUE(server.start(false));
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    const auto error = engine->setVoiceProcessingEnabled(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "PulseAudio");
    // What the server answers a load it refuses.
    EXPECT_EQ(error->code, PA_ERR_MODINITFAILED);
    EXPECT_EQ(error->description, "Module initialization failed");
    EXPECT_FALSE(engine->isVoiceProcessingEnabled());
    EXPECT_EQ(engine->inputFormat(), (AudioFormat{48000, 1}));
    expectTone(captureSecond(*engine), {48000, 1}, 440);
}

TEST_F(PulseAudioTest, AnInputThatIsTheOutputsMonitorSaysWhyAndIsNotAskedAgain)
{
    ASSERT_EQ(pactl({"set-default-source", "orvane_test_sink.monitor"}).status, 0);
    auto audio = platform::makePulseAudio();
    std::vector<std::optional<platform::PlatformError>> errors;
    for (int dictation = 0; dictation < 3; ++dictation) {
        auto engine = audio->makeEngine();
        errors.push_back(engine->setVoiceProcessingEnabled(true));
        EXPECT_FALSE(engine->isVoiceProcessingEnabled());
        EXPECT_EQ(engine->inputFormat(), listedFormat("orvane_test_sink.monitor")) << "the raw input";
    }
    for (const auto& error : errors) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, PA_ERR_MODINITFAILED);
        EXPECT_EQ(error->description, "Module initialization failed: echo cannot be cancelled between a sink and "
                                      "its monitor (orvane_test_sink.monitor is the monitor of orvane_test_sink)");
    }
    const auto refusals = [&] {
        const std::string log = server.logText();
        int n = 0;
        for (auto at = log.find("Can't cancel echo"); at != std::string::npos;
             at = log.find("Can't cancel echo", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(refusals(), 1) << "the server is asked once while the devices stay the same";

    // Another input is asked again.
    ASSERT_EQ(pactl({"set-default-source", "orvane_test_sine440"}).status, 0);
    auto engine = audio->makeEngine();
    EXPECT_FALSE(engine->setVoiceProcessingEnabled(true).has_value());
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 1);
}

// The program ends with _exit: no destructor unloads the canceller, shutDown() does, while an engine still
// captures from it.
TEST_F(PulseAudioTest, ShutDownUnloadsTheEchoCancellerUnderARunningCapture)
{
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    if (engine->setVoiceProcessingEnabled(true))
        GTEST_SKIP() << "the echo canceller cannot load here";
    const auto format = engine->inputFormat();
    engine->installTap(bufferFrames, {format.sampleRate, 1}, collector.tap());
    ASSERT_FALSE(engine->start().has_value());
    ASSERT_TRUE(collector.waitFor(1));
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 1);

    audio->shutDown();
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 0);
    EXPECT_EQ(countListed("sources", "orvane_echo_cancel"), 0);
    engine->stop();
    engine.reset();
    audio.reset();
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 0);
}

TEST_F(PulseAudioTest, LeavesAnEchoCancellerItDidNotLoad)
{
    ASSERT_EQ(pactl({"load-module", "module-echo-cancel", "source_name=orvane_echo_cancel",
                     "source_master=orvane_test_sine440"})
                  .status,
              0);
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    EXPECT_FALSE(engine->setVoiceProcessingEnabled(true).has_value());
    EXPECT_EQ(engine->inputFormat(), listedFormat("orvane_echo_cancel"));
    engine.reset();
    audio.reset();
    EXPECT_EQ(countListed("modules", "module-echo-cancel"), 1);
}

TEST_F(PulseAudioTest, RemoveTapWaitsForACallInProgressAndEndsTheCalls)
{
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    std::atomic<int> calls = 0;
    std::atomic<bool> inside = false;
    engine->installTap(bufferFrames, {48000, 1}, [&](const AudioBufferRef&) {
        inside = true;
        if (++calls == 1)
            std::this_thread::sleep_for(200ms);
        inside = false;
    });
    ASSERT_FALSE(engine->start().has_value());
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!inside && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(inside);
    engine->removeTap();
    EXPECT_FALSE(inside);
    const int seen = calls;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(calls, seen);
    EXPECT_TRUE(engine->isRunning());

    // A tap may remove itself from its own call without hanging the backend's thread.
    auto second = audio->makeEngine();
    std::atomic<int> selfCalls = 0;
    std::mutex mutex;
    std::condition_variable removed;
    second->installTap(bufferFrames, {48000, 1}, [&](const AudioBufferRef&) {
        ++selfCalls;
        second->removeTap();
        removed.notify_all();
    });
    ASSERT_FALSE(second->start().has_value());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(removed.wait_for(lock, deadline, [&] { return selfCalls > 0; }));
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(selfCalls, 1);
    // The backend's thread still serves the other engine.
    EXPECT_EQ(second->inputFormat(), (AudioFormat{48000, 1}));
}

TEST_F(PulseAudioTest, ReconnectsAfterTheServerWentAway)
{
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();
    expectTone(captureSecond(*engine), {48000, 1}, 440);

    server.stop();
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (engine->isRunning() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(engine->inputFormat(), AudioFormat{});
    EXPECT_TRUE(engine->start().has_value());

    ASSERT_TRUE(server.start());
    collector.take();
    ASSERT_FALSE(engine->start().has_value()) << server.logText();
    ASSERT_TRUE(collector.waitFor(secondOfBuffers));
    expectTone(collector.take(), {48000, 1}, 440);
}

TEST(PulseAudioWithoutServerTest, ReportsNoInputAndFailsCleanly)
{
    Platform platform;
    const auto began = std::chrono::steady_clock::now();
    auto audio = platform::makePulseAudio();
    auto engine = audio->makeEngine();

    EXPECT_EQ(engine->inputFormat(), AudioFormat{});
    EXPECT_EQ(audio->defaultInputName(), std::nullopt);
    const auto error = engine->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "PulseAudio");
    EXPECT_NE(error->code, 0);
    EXPECT_FALSE(error->description.empty());
    EXPECT_FALSE(engine->isRunning());
    EXPECT_TRUE(engine->setVoiceProcessingEnabled(true).has_value());
    EXPECT_FALSE(engine->isVoiceProcessingEnabled());
    engine->installTap(bufferFrames, {48000, 1}, [](const AudioBufferRef&) {});
    engine->removeTap();
    engine->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);

    // Access needs no server: granted, with the answer on the main loop.
    EXPECT_EQ(audio->microphoneAuthorization(), platform::Authorization::authorized);
    std::optional<bool> granted;
    audio->requestMicrophoneAccess([&](bool g) {
        EXPECT_TRUE(platform::mainLoop().isMainThread());
        granted = g;
    });
    EXPECT_FALSE(granted.has_value());
    ASSERT_TRUE(platform.loop().runNext());
    EXPECT_EQ(granted, true);
}

} // namespace
} // namespace orvane
