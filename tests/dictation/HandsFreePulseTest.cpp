// The hands-free hand-over through the real capture path: the controller on the PulseAudio backend, against
// a private sound server whose default source is a 440 Hz tone (PulseServer.h), with the scripted recogniser.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "ControllerHarness.h"
#include "PulseServer.h"
#include "platform/pulse/PulsePlatform.h"

namespace orvane {
namespace {

using State = DictationController::State;

class HandsFreePulseTest : public ::testing::Test, protected test::ControllerHarness {
protected:
    HandsFreePulseTest()
    {
        platform.services().audio = platform::makePulseAudio();
        platform.apply();
        create(DictationController::defaultCollaborators());
    }

    // Runs the main loop until done() holds, for at most 5 s of real time.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            run();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    test::PulseServer server;
};

TEST_F(HandsFreePulseTest, TheRecogniserHearsThePrerollAndTheCaptureAsOneStream)
{
    // Without module loading the echo canceller cannot be had: the tone reaches the taps as it is.
    ASSERT_TRUE(server.start(false));
    platform.services().defaults->setString("triggerMode", "automatic");
    controller->start();
    // The tone is loud from its first buffer on: the monitor's onset comes at once.
    ASSERT_TRUE(runUntil([&] { return controller->state() == State::listening; })) << server.logText();
    ASSERT_TRUE(runUntil([&] { return speech->requestCount() > 0 && speech->request(0).frames() >= 48000; }));
    EXPECT_TRUE(logged("hands-free monitor handed to the capture"));
    EXPECT_TRUE(logged("hands-free pre-roll "));

    std::vector<float> heard;
    for (const auto& buffer : speech->request(0).buffers()) {
        ASSERT_EQ(buffer->format(), (platform::AudioFormat{48000, 1}));
        heard.insert(heard.end(), buffer->channel(0).begin(), buffer->channel(0).end());
    }
    EXPECT_LT(test::largestBreak(heard, 440, 48000), 1e-4);
    controller->endRecording();
    run();
}

} // namespace
} // namespace orvane
