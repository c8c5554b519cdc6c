// The PocketSphinx backend on the five librivox recordings of Debian's pocketsphinx-testdata (see
// Librivox.h for the fixture). Word error rates are scored as word-level edit distance over all five
// recordings (lower-cased, split at spaces) divided by the number of reference words.
//
// The recogniser calls back on its worker thread; the tests wait for it with a generous bound that only
// turns a hang into a failure.
#include "platform/sphinx/SphinxPlatform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Librivox.h"
#include "TestPlatform.h"

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;
using test::Librivox::cut;
using test::Librivox::words;

constexpr auto kPatience = 60s;

// The recording at 48 kHz in two channels of different gain, by linear interpolation.
AudioBuffer to48kStereo(const AudioBuffer& mono)
{
    const auto in = mono.channel(0);
    const double step = mono.format().sampleRate / 48000.0;
    const auto frames = static_cast<std::size_t>(static_cast<double>(in.size() - 1) / step) + 1;
    std::vector<float> left(frames), right(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double position = static_cast<double>(n) * step;
        const auto i = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(i);
        const float a = in[i], b = in[std::min(i + 1, in.size() - 1)];
        left[n] = static_cast<float>(a + (b - a) * fraction);
        right[n] = 0.8f * left[n];
    }
    return AudioBuffer::fromChannels(48000, {std::move(left), std::move(right)});
}

std::map<std::string, std::string> readFixture(const std::string& name)
{
    return test::Librivox::fixture(name);
}

std::vector<std::string> recordingIds()
{
    return test::Librivox::ids();
}

double wordErrorRate(const std::map<std::string, std::string>& references,
                     const std::map<std::string, std::string>& hypotheses)
{
    return test::Librivox::wordErrorRate(references, hypotheses);
}

AudioBuffer recording(const std::string& id)
{
    auto audio = test::Librivox::audio(id);
    EXPECT_EQ(audio.format(), (AudioFormat{16000, 1})) << "cannot read " << id;
    return audio;
}

// What one task reported, collected from the recogniser's thread.
class Outcome {
public:
    SpeechRecognizer::Callback callback()
    {
        return [this](std::optional<RecognitionResult> result, std::optional<PlatformError> error) {
            std::lock_guard lock(m_mutex);
            if (m_done)
                ++m_callsAfterEnd;
            if (result && !result->isFinal && !error)
                m_partials.push_back(result->text);
            if ((result && result->isFinal) || error) {
                m_final = result;
                m_error = error;
                m_done = true;
                m_order = ++s_finishes;
            }
            m_changed.notify_all();
        };
    }

    // Waits until the task has finished (a final result or an error); false when it does not.
    bool waitDone()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_done; });
    }
    bool waitPartial()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return !m_partials.empty() || m_done; });
    }

    std::vector<std::string> partials() const
    {
        std::lock_guard lock(m_mutex);
        return m_partials;
    }
    std::optional<RecognitionResult> final() const
    {
        std::lock_guard lock(m_mutex);
        return m_final;
    }
    std::optional<PlatformError> error() const
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    std::string text() const
    {
        std::lock_guard lock(m_mutex);
        return m_final ? m_final->text : std::string();
    }
    int callsAfterEnd() const
    {
        std::lock_guard lock(m_mutex);
        return m_callsAfterEnd;
    }
    // When this task finished among all the tasks of the test program (1, 2, ...).
    int finishOrder() const
    {
        std::lock_guard lock(m_mutex);
        return m_order;
    }

private:
    static inline std::atomic<int> s_finishes{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_partials;
    std::optional<RecognitionResult> m_final;
    std::optional<PlatformError> m_error;
    bool m_done = false;
    int m_callsAfterEnd = 0;
    int m_order = 0;
};

class SphinxSpeechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::Librivox::installed())
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        speech = makeSphinxSpeech();
        ASSERT_TRUE(speech);
        recognizer = speech->recognizer("en-US");
        ASSERT_TRUE(recognizer) << "pocketsphinx-en-us is not installed";
    }

    // Recognises the buffers as one request, fed as fast as they come, and waits for the outcome.
    std::string recognise(const std::vector<AudioBufferRef>& buffers)
    {
        Outcome outcome;
        auto request = recognizer->makeRequest();
        auto task = recognizer->startTask(request, outcome.callback());
        for (const auto& buffer : buffers)
            request->append(buffer);
        request->endAudio();
        EXPECT_TRUE(outcome.waitDone());
        EXPECT_FALSE(outcome.error()) << outcome.error()->description;
        return outcome.text();
    }

    std::shared_ptr<Speech> speech;
    std::shared_ptr<SpeechRecognizer> recognizer;
};

TEST_F(SphinxSpeechTest, OffersUSEnglishOnTheDeviceAlwaysAuthorized)
{
    EXPECT_EQ(speech->supportedLocales(), std::vector<std::string>{"en-US"});
    EXPECT_EQ(recognizer->localeIdentifier(), "en-US");
    EXPECT_TRUE(recognizer->supportsOnDeviceRecognition());
    for (const auto& [locale, supported] : std::vector<std::pair<std::string, bool>>{
             {"en-US", true}, {"en_US", true}, {"en-GB", false}, {"en", false}, {"fr-FR", false}, {"", false}}) {
        const auto found = speech->recognizer(locale);
        EXPECT_EQ(found != nullptr, supported) << locale;
        if (found) {
            EXPECT_EQ(found->localeIdentifier(), "en-US") << locale;
        }
    }

    test::TestPlatform platform;
    EXPECT_EQ(speech->authorizationStatus(), Authorization::authorized);
    std::optional<Authorization> answer;
    speech->requestAuthorization([&](Authorization a) { answer = a; });
    EXPECT_FALSE(answer) << "the answer comes on the main loop";
    platform.loop().runUntilIdle();
    EXPECT_EQ(answer, Authorization::authorized);
}

TEST_F(SphinxSpeechTest, WordErrorRateWithinTwoPointsOfPocketsphinxContinuous)
{
    const auto references = readFixture("references.txt");
    const auto continuous = readFixture("pocketsphinx_continuous.txt");
    ASSERT_EQ(references.size(), 5u);
    ASSERT_EQ(continuous.size(), 5u);

    std::map<std::string, std::string> ours;
    for (const auto& id : recordingIds())
        ours[id] = recognise(cut(recording(id)));

    const double baseline = wordErrorRate(references, continuous);
    const double measured = wordErrorRate(references, ours);
    for (const auto& [id, text] : ours)
        RecordProperty(id, text);
    EXPECT_LE(measured, baseline + 2.0) << "pocketsphinx_continuous " << baseline << "%, this backend " << measured
                                        << "%";
    std::cout << "word error rate: pocketsphinx_continuous " << baseline << "%, backend " << measured << "%\n";
}

TEST_F(SphinxSpeechTest, RecognisesA48kHzStereoFeed)
{
    const auto references = readFixture("references.txt");
    const auto continuous = readFixture("pocketsphinx_continuous.txt");
    std::map<std::string, std::string> ours;
    for (const auto& id : recordingIds())
        ours[id] = recognise(cut(to48kStereo(recording(id))));
    const double baseline = wordErrorRate(references, continuous);
    const double measured = wordErrorRate(references, ours);
    EXPECT_LE(measured, baseline + 2.0) << "pocketsphinx_continuous " << baseline << "%, 48 kHz stereo " << measured
                                        << "%";
}

TEST_F(SphinxSpeechTest, PartialResultsChangeAndGrowBeforeTheFinal)
{
    const std::string id = "sense_and_sensibility_01_austen_64kb-0870";
    Outcome outcome;
    auto request = recognizer->makeRequest();
    auto task = recognizer->startTask(request, outcome.callback());
    for (const auto& buffer : cut(recording(id)))
        request->append(buffer);
    ASSERT_TRUE(outcome.waitPartial());
    request->endAudio();
    ASSERT_TRUE(outcome.waitDone());

    const auto partials = outcome.partials();
    ASSERT_GE(partials.size(), 3u);
    for (std::size_t i = 0; i < partials.size(); ++i) {
        EXPECT_FALSE(partials[i].empty());
        if (i > 0) {
            EXPECT_NE(partials[i], partials[i - 1]) << "a partial result is reported only when it changed";
        }
    }
    EXPECT_GT(words(partials.back()).size(), words(partials.front()).size() + 5);
    ASSERT_TRUE(outcome.final());
    EXPECT_TRUE(outcome.final()->isFinal);
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(outcome.callsAfterEnd(), 0);
    EXPECT_THAT(words(outcome.text()), ::testing::IsSupersetOf({"leisure", "consider", "power"}));
}

TEST_F(SphinxSpeechTest, NoAudioOrSilenceIsNoSpeech)
{
    const std::vector<std::pair<std::string, std::vector<AudioBufferRef>>> cases = {
        {"no buffers", {}},
        {"two seconds of 48 kHz silence", cut(AudioBuffer(AudioFormat{48000, 2}, 96000))},
        {"empty buffers", {std::make_shared<AudioBuffer>(), std::make_shared<AudioBuffer>(AudioFormat{16000, 1}, 0)}},
    };
    for (const auto& [name, buffers] : cases) {
        Outcome outcome;
        auto request = recognizer->makeRequest();
        auto task = recognizer->startTask(request, outcome.callback());
        for (const auto& buffer : buffers)
            request->append(buffer);
        request->endAudio();
        ASSERT_TRUE(outcome.waitDone()) << name;
        EXPECT_FALSE(outcome.final()) << name;
        EXPECT_TRUE(outcome.partials().empty()) << name;
        ASSERT_TRUE(outcome.error()) << name;
        EXPECT_EQ(outcome.error()->domain, "Speech") << name;
        EXPECT_EQ(outcome.error()->code, SpeechErrorCode::noSpeech) << name;
        EXPECT_EQ(outcome.error()->description, "No speech detected") << name;
    }
}

TEST_F(SphinxSpeechTest, NoCallbackAfterCancelReturns)
{
    const auto buffers = cut(recording("sense_and_sensibility_01_austen_64kb-0870"));
    for (const bool fromCallback : {false, true}) {
        std::mutex mutex;
        std::shared_ptr<RecognitionTask> task;
        std::atomic<bool> cancelReturned{false};
        std::atomic<int> late{0}, calls{0};
        std::condition_variable called;
        auto request = recognizer->makeRequest();
        task = recognizer->startTask(request, [&](std::optional<RecognitionResult>, std::optional<PlatformError>) {
            std::lock_guard lock(mutex);
            if (cancelReturned)
                ++late;
            ++calls;
            if (fromCallback) {
                task->cancel(); // on the worker thread: must not wait for itself
                cancelReturned = true;
            }
            called.notify_all();
        });
        for (std::size_t i = 0; i < buffers.size() / 2; ++i)
            request->append(buffers[i]);
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(called.wait_for(lock, kPatience, [&] { return calls > 0; })) << fromCallback;
        }
        if (!fromCallback) {
            task->cancel();
            cancelReturned = true;
        }
        for (std::size_t i = buffers.size() / 2; i < buffers.size(); ++i)
            request->append(buffers[i]);
        request->endAudio();

        // A later recognition finishing shows the worker has passed the cancelled one.
        EXPECT_FALSE(recognise(cut(recording("sense_and_sensibility_01_austen_64kb-0880"))).empty());
        EXPECT_EQ(late, 0) << fromCallback;
        if (fromCallback) {
            EXPECT_EQ(calls, 1);
        }
        task->cancel(); // again, and after the end: harmless
    }
}

TEST_F(SphinxSpeechTest, OverlappingTasksBothFinish)
{
    // Each final must hold its own recording's words and none of the other's. (How many words are right
    // depends on what the decoder heard before: its channel estimate carries over from one recognition to
    // the next, so exact texts are not compared here; the error rate is the accuracy test's.)
    const auto a = cut(recording("sense_and_sensibility_01_austen_64kb-0920"));
    const auto b = cut(recording("sense_and_sensibility_01_austen_64kb-0890"));
    const std::vector<std::string> wordsOfA = {"married", "amiable", "respectable"};
    const std::vector<std::string> wordsOfB = {"rather", "cold", "hearted", "selfish"};
    auto expectOwnWords = [&](const Outcome& outcome, const std::vector<std::string>& own,
                              const std::vector<std::string>& other) {
        EXPECT_FALSE(outcome.error());
        EXPECT_THAT(words(outcome.text()), ::testing::IsSupersetOf(own)) << outcome.text();
        for (const auto& word : other)
            EXPECT_THAT(words(outcome.text()), ::testing::Not(::testing::Contains(word))) << outcome.text();
        EXPECT_EQ(outcome.callsAfterEnd(), 0);
    };

    // Rollover: the old request is ended while the new one already hears audio; the old one finishes first.
    {
        Outcome old, fresh;
        auto oldRequest = recognizer->makeRequest();
        auto oldTask = recognizer->startTask(oldRequest, old.callback());
        for (const auto& buffer : a)
            oldRequest->append(buffer);
        auto freshRequest = recognizer->makeRequest();
        auto freshTask = recognizer->startTask(freshRequest, fresh.callback());
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (i == b.size() / 3)
                oldRequest->endAudio();
            freshRequest->append(b[i]);
        }
        freshRequest->endAudio();
        ASSERT_TRUE(old.waitDone());
        ASSERT_TRUE(fresh.waitDone());
        EXPECT_LT(old.finishOrder(), fresh.finishOrder());
        expectOwnWords(old, wordsOfA, wordsOfB);
        expectOwnWords(fresh, wordsOfB, wordsOfA);
    }

    // Two recognitions decoding at once: the old one stays open while the new one runs to its end.
    {
        Outcome old, fresh;
        auto oldRequest = recognizer->makeRequest();
        auto oldTask = recognizer->startTask(oldRequest, old.callback());
        for (std::size_t i = 0; i < a.size() / 2; ++i)
            oldRequest->append(a[i]);
        ASSERT_TRUE(old.waitPartial());
        auto freshRequest = recognizer->makeRequest();
        auto freshTask = recognizer->startTask(freshRequest, fresh.callback());
        for (const auto& buffer : b)
            freshRequest->append(buffer);
        freshRequest->endAudio();
        ASSERT_TRUE(fresh.waitDone());
        for (std::size_t i = a.size() / 2; i < a.size(); ++i)
            oldRequest->append(a[i]);
        oldRequest->endAudio();
        ASSERT_TRUE(old.waitDone());
        expectOwnWords(old, wordsOfA, wordsOfB);
        expectOwnWords(fresh, wordsOfB, wordsOfA);
    }
}

TEST_F(SphinxSpeechTest, RequestLifecycleErrors)
{
    const auto buffers = cut(recording("sense_and_sensibility_01_austen_64kb-0930"));

    // A request dropped without endAudio() cannot get more audio: its task finishes with what it heard.
    Outcome dropped;
    auto request = recognizer->makeRequest();
    auto task = recognizer->startTask(request, dropped.callback());
    for (const auto& buffer : buffers)
        request->append(buffer);

    // The same request recognised twice: the second task reports an error.
    Outcome twice;
    auto again = recognizer->startTask(request, twice.callback());
    ASSERT_TRUE(twice.waitDone());
    ASSERT_TRUE(twice.error());
    EXPECT_EQ(twice.error()->domain, "Speech");
    EXPECT_FALSE(twice.final());

    request.reset();
    ASSERT_TRUE(dropped.waitDone());
    EXPECT_THAT(words(dropped.text()), ::testing::Contains("might"));

    // Buffers after endAudio() are ignored.
    Outcome ended;
    auto endedRequest = recognizer->makeRequest();
    auto endedTask = recognizer->startTask(endedRequest, ended.callback());
    endedRequest->endAudio();
    for (const auto& buffer : buffers)
        endedRequest->append(buffer);
    ASSERT_TRUE(ended.waitDone());
    ASSERT_TRUE(ended.error());
    EXPECT_EQ(ended.error()->code, SpeechErrorCode::noSpeech);
}

} // namespace
} // namespace orvane::platform
