// A dictation through the controller with the real on-device recogniser: the recordings of Debian's
// pocketsphinx-testdata are spoken into the scripted microphone and the delivered text is compared with
// the reference transcription.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ScriptedAudio.h"
#include "TestPlatform.h"
#include "dictation/DictationController.h"
#include "foundations/Log.h"
#include "platform/Text.h"
#include "platform/sphinx/SphinxPlatform.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

const fs::path kRecordings = "/usr/share/pocketsphinx/test/data/librivox";

class NullHUD final : public HUDSurface {
public:
    void show(const std::string&, const std::optional<std::string>&) override {}
    void updateSpectrum(const std::vector<float>&) override {}
    void hide() override {}
};

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(platform::Text::lower(text));
    for (std::string w; in >> w;) {
        std::erase_if(w, [](char c) { return c == '.' || c == ',' || c == '?' || c == '!'; });
        if (!w.empty())
            out.push_back(w);
    }
    return out;
}

std::size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

TEST(DictationWithTheRealRecognizer, RecordingsBecomeTheirWords)
{
    if (!fs::exists(kRecordings))
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    test::TestPlatform platform;
    auto audio = std::make_shared<test::ScriptedAudio>();
    audio->setInputFormat({16000, 1});
    platform.services().audio = audio;
    platform.services().speech = platform::makeSphinxSpeech();
    platform.apply();
    std::vector<DictationController::Delivery> delivered;
    auto collaborators = DictationController::defaultCollaborators();
    collaborators.deliver = [&](const DictationController::Delivery& d) { delivered.push_back(d); };
    auto controller = DictationController::create(std::make_unique<NullHUD>(), collaborators);

    std::ifstream references(fs::path(ORVANE_TEST_DATA) / "sphinx" / "references.txt");
    std::size_t errors = 0, total = 0;
    for (std::string line; std::getline(references, line);) {
        const auto space = line.find(' ');
        const std::string id = line.substr(0, space), reference = line.substr(space + 1);
        const std::size_t before = delivered.size();
        controller->beginRecording();
        platform.loop().runUntilIdle();
        ASSERT_EQ(controller->state(), DictationController::State::listening);
        ASSERT_TRUE(audio->feedWAV(kRecordings / (id + ".wav")));
        platform.loop().runUntilIdle();
        controller->endRecording();
        // The recogniser answers from its own thread; its answer reaches the main loop as a post.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (delivered.size() == before && std::chrono::steady_clock::now() < deadline) {
            platform.loop().runUntilIdle();
            std::this_thread::yield();
        }
        ASSERT_EQ(delivered.size(), before + 1) << id;
        const auto heard = words(delivered.back().text), expected = words(reference);
        errors += editDistance(heard, expected);
        total += expected.size();
        EXPECT_EQ(delivered.back().engine, "apple-on-device");
    }
    ASSERT_GT(total, 0u);
    std::printf("word errors through the controller: %zu of %zu\n", errors, total);
    // The decoder alone scores about 27 to 37 per cent on these recordings; the controller must not lose
    // words on the way (segments, joining, clean-up).
    EXPECT_LT(static_cast<double>(errors) / static_cast<double>(total), 0.40) << errors << " of " << total;
    controller.reset();
    platform.loop().runUntilIdle();
    Log::queue().sync([] {});
    Diagnostics::queue().sync([] {});
}
