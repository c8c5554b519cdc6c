// The privacy grants on Linux: requests, the healing of grants made against an older signature, and the
// reset through the consent tool, with a recording process launcher.
#include <gtest/gtest.h>

#include "LogSince.h"
#include "RecordingProcessLauncher.h"
#include "ScriptedAccessibility.h"
#include "ScriptedAudio.h"
#include "ScriptedKeyboard.h"
#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "dictation/Permissions.h"
#include "foundations/Log.h"

using namespace orvane;
using platform::Authorization;

namespace {

class PermissionsTest : public ::testing::Test {
protected:
    PermissionsTest()
    {
        platform.services().processes = launcher;
        platform.services().audio = audio;
        platform.services().speech = speech;
        platform.services().keyboard = keyboard;
        platform.services().accessibility = accessibility;
        platform.apply();
    }
    // Lines still queued are written while this test's folders are installed.
    ~PermissionsTest() override { Log::tail(0); }

    std::vector<std::string> log() const { return logSince.lines(); }
    std::vector<std::vector<std::string>> toolRuns() const
    {
        std::vector<std::vector<std::string>> runs;
        for (const auto& launch : launcher->specs()) {
            EXPECT_EQ(launch.executable, "/usr/bin/tccutil");
            EXPECT_FALSE(launch.environment) << "the environment is inherited";
            runs.push_back(launch.arguments);
        }
        return runs;
    }
    static std::vector<std::vector<std::string>> resetRuns(const std::string& bundle)
    {
        return {{"reset", "Microphone", bundle},
                {"reset", "SpeechRecognition", bundle},
                {"reset", "Accessibility", bundle}};
    }

    test::TestPlatform platform;
    std::shared_ptr<test::RecordingProcessLauncher> launcher = std::make_shared<test::RecordingProcessLauncher>();
    std::shared_ptr<test::ScriptedAudio> audio = std::make_shared<test::ScriptedAudio>();
    std::shared_ptr<test::ScriptedSpeech> speech = std::make_shared<test::ScriptedSpeech>();
    std::shared_ptr<test::ScriptedKeyboard> keyboard = std::make_shared<test::ScriptedKeyboard>();
    std::shared_ptr<test::ScriptedAccessibility> accessibility = std::make_shared<test::ScriptedAccessibility>();
    test::LogSince logSince{"permissions test"};
};

TEST_F(PermissionsTest, TheUnsignedProgramHealsNothing)
{
    EXPECT_FALSE(Permissions::designatedRequirement());
    platform.services().defaults->setString("signingRequirement", "identifier old");

    EXPECT_FALSE(Permissions::healStaleGrants());

    EXPECT_EQ(platform.services().defaults->string("signingRequirement"), "identifier old");
    EXPECT_TRUE(launcher->specs().empty());
    EXPECT_TRUE(log().empty());
}

TEST_F(PermissionsTest, OnlyAChangedRequirementClearsTheGrants)
{
    auto& defaults = *platform.services().defaults;
    // First launch with a requirement: recorded, nothing else.
    EXPECT_FALSE(Permissions::healStaleGrants(std::string("identifier a")));
    EXPECT_EQ(defaults.string("signingRequirement"), "identifier a");
    // Same requirement again: nothing.
    EXPECT_FALSE(Permissions::healStaleGrants(std::string("identifier a")));
    EXPECT_TRUE(launcher->specs().empty());
    EXPECT_TRUE(log().empty());

    // Re-signed: one line, three resets, the new requirement kept, and the next launch is quiet again.
    for (int i = 0; i < 3; ++i)
        launcher->queueSpawn(std::make_shared<test::FakeChildProcess>());
    EXPECT_TRUE(Permissions::healStaleGrants(std::string("identifier b")));
    EXPECT_EQ(defaults.string("signingRequirement"), "identifier b");
    EXPECT_EQ(toolRuns(), resetRuns("orvane"));
    EXPECT_EQ(log(),
              std::vector<std::string>{"signing identity changed; clearing privacy grants made against the old one"});
    EXPECT_FALSE(Permissions::healStaleGrants(std::string("identifier b")));
    EXPECT_EQ(launcher->specs().size(), 3u);
}

TEST_F(PermissionsTest, EachGrantThatCannotBeResetGetsOneLineAndTheOthersAreStillReset)
{
    platform.workspace().identifier = ""; // no identifier of its own: the fallback is named
    launcher->queueSpawnFailure("cannot start /usr/bin/tccutil: No such file or directory");
    auto failing = std::make_shared<test::FakeChildProcess>();
    failing->exitStatus = 3;
    launcher->queueSpawn(failing);
    launcher->queueSpawn(std::make_shared<test::FakeChildProcess>());

    Permissions::resetAll();

    EXPECT_EQ(toolRuns(), resetRuns("com.brindlewax.orvane"));
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "tccutil reset Microphone could not run: cannot start /usr/bin/tccutil: No such file or "
                         "directory",
                         "tccutil reset SpeechRecognition failed status=3"}));
    for (const auto& child : launcher->children())
        EXPECT_EQ(child->waits, 1) << "every run is waited for";
}

TEST_F(PermissionsTest, AMissingToolGivesOneLinePerGrantInOrder)
{
    for (int i = 0; i < 3; ++i)
        launcher->queueSpawnFailure("no such file");
    Permissions::resetAll();
    EXPECT_EQ(log(), (std::vector<std::string>{"tccutil reset Microphone could not run: no such file",
                                               "tccutil reset SpeechRecognition could not run: no such file",
                                               "tccutil reset Accessibility could not run: no such file"}));
}

TEST_F(PermissionsTest, TheMicrophoneIsAskedForOnlyWhenUndecidedSpeechAlways)
{
    for (auto status :
         {Authorization::notDetermined, Authorization::denied, Authorization::restricted, Authorization::authorized}) {
        SCOPED_TRACE(static_cast<int>(status));
        const int before = audio->record().accessRequests;
        const int speechBefore = speech->authorizationRequests();
        audio->setMicrophoneAuthorization(status);
        speech->setAuthorization(status);

        Permissions::requestMicrophone();
        Permissions::requestSpeech();
        platform.loop().runUntilIdle();

        EXPECT_EQ(audio->record().accessRequests - before, status == Authorization::notDetermined ? 1 : 0);
        EXPECT_EQ(speech->authorizationRequests() - speechBefore, 1);
    }
}

TEST_F(PermissionsTest, AccessibilityFollowsTheKeyboardsTrust)
{
    keyboard->trusted = false;
    EXPECT_FALSE(Permissions::accessibilityTrusted(false));
    EXPECT_EQ(accessibility->prompts, 0);
    keyboard->trusted = true;
    EXPECT_TRUE(Permissions::accessibilityTrusted(true));
    EXPECT_EQ(accessibility->prompts, 1);
}

} // namespace
