#include "foundations/DictationConflict.h"
#include "FoundationsFixture.h"

using namespace orvane;

TEST(DictationConflict, NamesRunningKnownAppsInTableOrderOnce)
{
    test::TestPlatform platform;
    auto& running = platform.workspace().running;
    EXPECT_TRUE(DictationConflict::running().empty());
    running = {{10, "ai.wispr.WisprFlow", "Wispr Flow"},
               {11, "io.scribe.Scribe", "Scribe"},
               {12, "io.scribe.Scribe", "Scribe"},
               {13, "com.VoiceInk.app", "VoiceInk"}, // letter case differs: not the same app
               {14, "", "nameless"},
               {15, "bash", "bash"}};
    EXPECT_EQ(DictationConflict::running(), (std::vector<std::string>{"Scribe", "Wispr Flow"}));
}
