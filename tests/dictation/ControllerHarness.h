#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MemoryPasteboard.h"
#include "ScriptedAccessibility.h"
#include "ScriptedAudio.h"
#include "ScriptedKeyboard.h"
#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "dictation/DictationController.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"

namespace orvane::test {

// The pill as the controller drives it: a record of what it was asked to show.
class RecordingHUD final : public HUDSurface {
public:
    struct Shown {
        std::string state;
        std::optional<std::string> question;
    };
    void show(const std::string& state, const std::optional<std::string>& question) override
    {
        shown.push_back({state, question});
        visible = true;
    }
    void updateSpectrum(const std::vector<float>& bands) override { spectra.push_back(bands); }
    void hide() override
    {
        visible = false;
        ++hides;
    }
    const Shown& last() const { return shown.back(); }
    std::vector<std::string> states() const
    {
        std::vector<std::string> out;
        for (const auto& s : shown)
            out.push_back(s.state);
        return out;
    }

    std::vector<Shown> shown;
    std::vector<std::vector<float>> spectra;
    bool visible = false;
    int hides = 0;
};

// A controller on a scripted platform (audio, recogniser, key tap, clipboard, accessibility) with a
// recording pill. At the end, the controller goes first and the log and diagnostics queues are drained,
// so that no write outlives the test's folder.
class ControllerHarness {
protected:
    ControllerHarness()
    {
        platform.services().audio = audio;
        platform.services().speech = speech;
        platform.services().keyboard = keyboard;
        platform.services().pasteboard = pasteboard;
        platform.services().accessibility = accessibility;
        platform.apply();
    }
    ~ControllerHarness()
    {
        controller.reset();
        platform.loop().runUntilIdle();
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }

    void create(DictationController::Collaborators collaborators)
    {
        auto owner = std::make_unique<RecordingHUD>();
        hud = owner.get();
        controller = DictationController::create(std::move(owner), std::move(collaborators));
    }
    void run() { platform.loop().runUntilIdle(); }
    void advance(double seconds) { platform.loop().advanceBy(seconds); }
    // Whole 2048-frame buffers of a 440 Hz tone (silence at amplitude 0) at the rate of the newest tap.
    void feedTone(int buffers, float amplitude)
    {
        const double rate = audio->record().taps.back().format.sampleRate;
        std::vector<float> samples(static_cast<std::size_t>(buffers) * 2048);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / rate));
        audio->feed(platform::AudioBuffer::fromChannels(rate, {std::move(samples)}));
    }
    std::string log() { return Log::tail(1 << 20); }
    bool logged(const std::string& line) { return log().find(line) != std::string::npos; }

    TestPlatform platform;
    std::shared_ptr<ScriptedAudio> audio = std::make_shared<ScriptedAudio>();
    std::shared_ptr<ScriptedSpeech> speech = std::make_shared<ScriptedSpeech>();
    std::shared_ptr<ScriptedKeyboard> keyboard = std::make_shared<ScriptedKeyboard>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<ScriptedAccessibility> accessibility = std::make_shared<ScriptedAccessibility>();
    RecordingHUD* hud = nullptr;
    std::shared_ptr<DictationController> controller;
};

} // namespace orvane::test
