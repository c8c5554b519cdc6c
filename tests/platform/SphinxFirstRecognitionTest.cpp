// The first on-device dictation of a launch against a warm recogniser: each librivox recording is
// recognised as the first recognition of a process of its own (orvane_sphinx_first_recognition), and the
// five are recognised one after the other in this process, each after the ones before it.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <optional>

#include "Librivox.h"
#include "TestPlatform.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/sphinx/SphinxPlatform.h"

namespace orvane::platform {
namespace {

// The value of "key=" in the tool's output.
std::string field(const std::string& output, const std::string& key)
{
    const auto at = output.find(key + "=");
    if (at == std::string::npos)
        return {};
    const auto from = at + key.size() + 1;
    return output.substr(from, output.find('\n', from) - from);
}

TEST(SphinxFirstRecognition, TheFirstRecognitionOfALaunchIsWithinTwoPointsOfAWarmOne)
{
    if (!test::Librivox::installed())
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    auto speech = makeSphinxSpeech();
    auto recognizer = speech->recognizer("en-US");
    ASSERT_TRUE(recognizer) << "pocketsphinx-en-us is not installed";
    const auto references = test::Librivox::fixture("references.txt");
    ASSERT_EQ(references.size(), 5u);

    // The five first recognitions run side by side, each in a process of its own.
    test::TempFolder folder;
    auto launcher = makePosixProcessLauncher();
    std::map<std::string, std::shared_ptr<ChildProcess>> children;
    for (const auto& id : test::Librivox::ids()) {
        ProcessSpec spec{ORVANE_SPHINX_FIRST_RECOGNITION,
                         {test::Librivox::path(id).string()},
                         std::nullopt,
                         (folder.path() / id).string()};
        auto child = launcher->spawn(spec);
        ASSERT_TRUE(child) << child.error();
        children[id] = child.value();
    }

    std::map<std::string, std::string> warm;
    for (const auto& id : test::Librivox::ids())
        warm[id] = test::Librivox::recognise(*recognizer, test::Librivox::cut(test::Librivox::audio(id))).value_or("");

    std::map<std::string, std::string> first;
    for (const auto& [id, child] : children) {
        EXPECT_EQ(child->wait(), 0) << id;
        std::ifstream in(folder.path() / id);
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        first[id] = field(output, "text");
        RecordProperty(id, first[id]);
    }

    const double warmRate = test::Librivox::wordErrorRate(references, warm);
    const double firstRate = test::Librivox::wordErrorRate(references, first);
    std::cout << "word error rate: first recognition of a launch " << firstRate << "%, warm " << warmRate << "%\n";
    for (const auto& id : test::Librivox::ids())
        std::cout << id << "\n  first: " << first[id] << "\n  warm:  " << warm[id] << "\n";
    EXPECT_LE(firstRate, warmRate + 2.0);
}

} // namespace
} // namespace orvane::platform
