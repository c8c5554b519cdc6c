// The life of the PocketSphinx model on a manual main loop: the release timer runs in virtual time, the
// recogniser's worker in real time. The recognitions use the real model on a librivox recording.
#include "platform/sphinx/SphinxEngine.h"

#include <optional>

#include <gtest/gtest.h>

#include "Librivox.h"
#include "TestPlatform.h"
#include "platform/sphinx/SphinxPlatform.h"

namespace orvane::platform {
namespace {

// Every step waits for the worker to have nothing left to do, so that the timer it arms is on the loop.
class SphinxModelLifeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::Librivox::installed())
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        ASSERT_TRUE(SphinxEngine::modelInstalled()) << "pocketsphinx-en-us is not installed";
        buffers = test::Librivox::cut(test::Librivox::audio("sense_and_sensibility_01_austen_64kb-0930"));
        ASSERT_FALSE(buffers.empty());
    }

    static SphinxEngine& engine() { return SphinxEngine::shared(); }
    // The worker's posts reach the loop; the loop runs what is due.
    void settle()
    {
        engine().waitUntilIdle();
        platform.loop().runUntilIdle();
        engine().waitUntilIdle();
    }
    void advance(double seconds)
    {
        platform.loop().advanceBy(seconds);
        settle();
    }
    // A dictation as the controller makes one: a recogniser asked for, then a recognition of the recording.
    std::string dictate()
    {
        recognizer = speech->recognizer("en-US");
        const std::string text = recognise();
        settle();
        return text;
    }
    std::string recognise() { return test::Librivox::recognise(*recognizer, buffers).value_or("(error)"); }

    test::TestPlatform platform;
    std::shared_ptr<Speech> speech = makeSphinxSpeech();
    std::shared_ptr<SpeechRecognizer> recognizer;
    // Recognised word for word, so that a lost buffer shows.
    const std::string spoken = "he might even have been made amiable himself";
    std::vector<AudioBufferRef> buffers;
};

TEST_F(SphinxModelLifeTest, ReleasedFiveMinutesAfterTheLastDictationAndLoadedAgainByTheNext)
{
    EXPECT_EQ(dictate(), spoken);
    EXPECT_TRUE(engine().modelLoaded());
    advance(SphinxEngine::releaseSeconds - 1);
    EXPECT_TRUE(engine().modelLoaded()) << "released within five minutes of the end";
    advance(1);
    EXPECT_FALSE(engine().modelLoaded());

    // The next dictation's audio comes while the model loads again; every buffer reaches the decoder.
    EXPECT_EQ(dictate(), spoken);
    EXPECT_TRUE(engine().modelLoaded());
    advance(SphinxEngine::releaseSeconds);
    EXPECT_FALSE(engine().modelLoaded());
}

TEST_F(SphinxModelLifeTest, AskingWhetherALocaleRunsOnTheDeviceLoadsNothing)
{
    EXPECT_EQ(dictate(), spoken);
    advance(SphinxEngine::releaseSeconds);
    ASSERT_FALSE(engine().modelLoaded());
    EXPECT_TRUE(speech->supportsOnDeviceRecognition("en-US"));
    EXPECT_FALSE(speech->supportsOnDeviceRecognition("de-DE"));
    settle();
    EXPECT_FALSE(engine().modelLoaded());
}

TEST_F(SphinxModelLifeTest, ARunningOrANewDictationKeepsTheModel)
{
    EXPECT_EQ(dictate(), spoken);

    // A dictation that begins within the five minutes calls the release off; the next five minutes count
    // from its end.
    advance(200);
    EXPECT_EQ(dictate(), spoken);
    advance(SphinxEngine::releaseSeconds - 1);
    EXPECT_TRUE(engine().modelLoaded());

    // One that runs for longer than five minutes keeps the model all the time: its recognition is still
    // open while the loop moves on (the worker waits for the rest of its audio).
    recognizer = speech->recognizer("en-US");
    auto open = recognizer->makeRequest();
    auto task = recognizer->startTask(open, [](std::optional<RecognitionResult>, std::optional<PlatformError>) {});
    open->append(buffers.front());
    for (int minute = 0; minute < 10; ++minute) {
        platform.loop().advanceBy(60);
        EXPECT_TRUE(engine().modelLoaded()) << minute;
    }
    task->cancel();
    settle();
    EXPECT_TRUE(engine().modelLoaded());
    advance(SphinxEngine::releaseSeconds);
    EXPECT_FALSE(engine().modelLoaded());
}

TEST_F(SphinxModelLifeTest, ADictationAsTheModelIsReleasedWaitsForTheReload)
{
    // The timer fires and a dictation begins at once, before or while the worker releases the model: it
    // either keeps the model or waits for it to be loaded again, and hears all of its audio.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(dictate(), spoken) << round;
        platform.loop().advanceBy(SphinxEngine::releaseSeconds);
        recognizer = speech->recognizer("en-US");
        EXPECT_EQ(recognise(), spoken) << round;
        settle();
        EXPECT_TRUE(engine().modelLoaded()) << round;
    }
}

} // namespace
} // namespace orvane::platform
