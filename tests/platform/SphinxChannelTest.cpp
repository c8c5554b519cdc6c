// The first recognition of a process on a channel far from typical speech. The test is a process of its
// own: its first recognition is the engine's first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Librivox.h"
#include "platform/sphinx/SphinxEngine.h"
#include "platform/sphinx/SphinxPlatform.h"

namespace orvane::platform {
namespace {

// A librivox recording with its highs damped (a one-pole low-pass, the level kept), as a sound server's
// path or a dull microphone delivers it. Its cepstral mean lies far from that of typical speech.
AudioBuffer dulled(const AudioBuffer& audio)
{
    std::vector<float> samples;
    float previous = 0;
    for (const float sample : audio.channel(0)) {
        previous = 0.6f * previous + 0.4f * sample;
        samples.push_back(1.5f * previous);
    }
    return AudioBuffer::fromChannels(audio.format().sampleRate, {std::move(samples)});
}

TEST(SphinxChannel, TheFirstRecognitionOfAProcessIsAsGoodAsTheNextOnADullChannel)
{
    if (!test::Librivox::installed())
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    auto speech = makeSphinxSpeech();
    auto recognizer = speech->recognizer("en-US");
    ASSERT_TRUE(recognizer) << "pocketsphinx-en-us is not installed";
    const std::string id = "sense_and_sensibility_01_austen_64kb-0930";
    const auto audio = test::Librivox::audio(id);
    ASSERT_GT(audio.frameLength(), 0u);
    const auto buffers = test::Librivox::cut(dulled(audio));
    const std::map<std::string, std::string> references = {{id, test::Librivox::fixture("references.txt").at(id)}};

    const auto first = test::Librivox::recognise(*recognizer, buffers);
    const auto next = test::Librivox::recognise(*recognizer, buffers);
    ASSERT_TRUE(first && next);
    EXPECT_LE(test::Librivox::wordErrorRate(references, {{id, *first}}),
              test::Librivox::wordErrorRate(references, {{id, *next}}))
        << "first: " << *first << "\nnext:  " << *next;
}

} // namespace
} // namespace orvane::platform
