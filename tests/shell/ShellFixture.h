#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryPasteboard.h"
#include "ScriptedAccessibility.h"
#include "ScriptedAudio.h"
#include "ScriptedKeyboard.h"
#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "dictation/HUDSurface.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"
#include "shell/AppDelegate.h"

namespace orvane::test {

// The pill, unseen.
class SilentHUD final : public HUDSurface {
public:
    void show(const std::string&, const std::optional<std::string>&) override {}
    void updateSpectrum(const std::vector<float>&) override {}
    void hide() override {}
};

// A status item that records what the delegate gave it.
class RecordingStatusItem final : public StatusItem {
public:
    explicit RecordingStatusItem(bool button = true) : button(button) {}
    bool hasButton() const override { return button; }
    void setToolTip(const std::string& text) override { toolTips.push_back(text); }
    void setMenu(std::function<Menu()> b, std::function<void(const MenuItem&)> p) override
    {
        build = std::move(b);
        perform = std::move(p);
        rebuildMenu();
    }
    void rebuildMenu() override { menus.push_back(build()); }

    bool button;
    std::vector<std::string> toolTips;
    std::vector<Menu> menus;
    std::function<Menu()> build;
    std::function<void(const MenuItem&)> perform;
};

// The platform fakes and a delegate environment whose every outside call is recorded. Nothing reaches a
// server, a window or another thread: the utility work waits in `utilityWork` until the test runs it.
class ShellFixture {
public:
    ShellFixture()
    {
        platform.services().audio = std::make_shared<ScriptedAudio>();
        platform.services().speech = std::make_shared<ScriptedSpeech>();
        platform.services().accessibility = accessibility;
        platform.services().keyboard = keyboard;
        platform.services().pasteboard = std::make_shared<MemoryPasteboard>();
        platform.apply();
    }
    ~ShellFixture()
    {
        delegates.clear();
        platform.loop().runUntilIdle();
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }

    AppDelegate::Environment environment()
    {
        AppDelegate::Environment env;
        env.arguments = {"/usr/bin/orvane"};
        env.makeStatusItem = [this]() -> std::unique_ptr<StatusItem> {
            auto item = std::make_unique<RecordingStatusItem>();
            statusItems.push_back(item.get());
            return item;
        };
        env.terminate = [this](int status) { terminations.push_back(status); };
        env.runUtility = [this](std::function<void()> work) { utilityWork.push_back(std::move(work)); };
        env.servedModel = [this](double timeout) {
            servedTimeouts.push_back(timeout);
            return served;
        };
        env.flushOutbox = [this] { ++outboxFlushes; };
        env.stopLaunchedServer = [this] { ++serverStops; };
        env.insert = [this](const std::string& text, const std::optional<platform::RunningApplication>& into) {
            inserted.emplace_back(text, into);
        };
        return env;
    }

    AppDelegate& makeDelegate(AppDelegate::Environment env)
    {
        auto collaborators = DictationController::defaultCollaborators();
        collaborators.deliver = [](const DictationController::Delivery&) {};
        delegates.push_back(
            std::make_unique<AppDelegate>(std::make_unique<SilentHUD>(), collaborators, std::move(env)));
        return *delegates.back();
    }
    AppDelegate& makeDelegate() { return makeDelegate(environment()); }

    void runUtilityWork()
    {
        auto work = std::move(utilityWork);
        utilityWork.clear();
        for (auto& w : work)
            w();
    }

    // The messages of the log, without their time stamps.
    std::vector<std::string> logLines()
    {
        std::vector<std::string> lines;
        std::istringstream in(Log::tail(1 << 22));
        for (std::string line; std::getline(in, line);) {
            const auto space = line.find(' ');
            lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        return lines;
    }
    bool logged(std::string_view prefix)
    {
        for (const auto& line : logLines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    TestPlatform platform;
    std::shared_ptr<ScriptedAccessibility> accessibility = std::make_shared<ScriptedAccessibility>();
    std::shared_ptr<ScriptedKeyboard> keyboard = std::make_shared<ScriptedKeyboard>();
    std::vector<std::unique_ptr<AppDelegate>> delegates;
    std::vector<RecordingStatusItem*> statusItems;
    std::vector<std::function<void()>> utilityWork;
    std::optional<std::string> served;
    std::vector<double> servedTimeouts;
    std::vector<std::pair<std::string, std::optional<platform::RunningApplication>>> inserted;
    // The exit status of each termination asked for.
    std::vector<int> terminations;
    int outboxFlushes = 0;
    int serverStops = 0;
};

} // namespace orvane::test
