// The dictation controller drawing on the real pill: a dictation shows "Listening" with a moving meter,
// then "Transcribing", and the pill goes when the text is committed.
#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>

#include "OffscreenApp.h"
#include "ScriptedAudio.h"
#include "ScriptedSpeech.h"
#include "dictation/DictationController.h"
#include "dictation/hud/HUD.h"

using namespace orvane;

namespace {
class ControllerPillTest : public test::ViewTest {};
} // namespace

TEST_F(ControllerPillTest, ADictationShowsAndHidesThePill)
{
    auto audio = std::make_shared<test::ScriptedAudio>();
    auto speech = std::make_shared<test::ScriptedSpeech>();
    platform.services().audio = audio;
    platform.services().speech = speech;
    platform.apply();
    auto collaborators = DictationController::defaultCollaborators();
    std::vector<std::string> delivered;
    collaborators.deliver = [&](const DictationController::Delivery& d) { delivered.push_back(d.text); };
    auto pill = std::make_unique<HUD>();
    HUD* hud = pill.get();
    auto controller = DictationController::create(std::move(pill), collaborators);

    controller->beginRecording();
    platform.loop().runUntilIdle();
    EXPECT_TRUE(hud->window().isVisible());
    EXPECT_EQ(hud->model().state(), "Listening");
    audio->feedSine(440, 0.2f, 0.5);
    platform.loop().runUntilIdle();
    controller->endRecording();
    EXPECT_EQ(hud->model().state(), "Transcribing");
    speech->lastTask().final("the pill works");
    platform.loop().runUntilIdle();
    EXPECT_FALSE(hud->window().isVisible());
    EXPECT_EQ(delivered, std::vector<std::string>{"The pill works"});
    controller.reset();
    platform.loop().runUntilIdle();
}
