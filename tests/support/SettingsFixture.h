#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QVariantAnimation>

#include "LogSince.h"
#include "OffscreenApp.h"
#include "RecordingProcessLauncher.h"
#include "ScriptedAccessibility.h"
#include "ScriptedAudio.h"
#include "ScriptedHttp.h"
#include "ScriptedKeyboard.h"
#include "ScriptedSpeech.h"
#include "Waiting.h"
#include "foundations/Prefs.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/WindowHook.h"
#include "models/browser/ModelTableView.h"
#include "settings/SettingsHooks.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"

namespace orvane::test {

// A settings window test: the platform fakes (audio, speech, keyboard, Accessibility, processes, and an
// HTTP client that reaches no server, for the model browsers' probes) on top of a view test's, the
// window opened through SettingsWindow::show(), and everything the window set up taken down after: the
// window itself (once the browsers' tasks on other threads have ended), the hooks and the text scale.
class SettingsTest : public ViewTest {
protected:
    SettingsTest()
    {
        platform.services().audio = audio;
        platform.services().speech = speech;
        platform.services().keyboard = keyboard;
        platform.services().accessibility = accessibility;
        platform.services().processes = processes;
        platform.services().http = http;
        platform.apply();
    }
    ~SettingsTest() override
    {
        std::vector<std::shared_ptr<const std::atomic<int>>> tasks;
        if (SettingsView* view = SettingsWindow::view())
            for (auto* browser : view->findChildren<QWidget*>())
                if (auto* table = dynamic_cast<ModelTableView*>(browser))
                    tasks.push_back(table->model().tasks());
        for (const auto& running : tasks)
            EXPECT_TRUE(waitUntil([&] { return running->load() == 0; }));
        platform.loop().runUntilIdle();
        SettingsWindow::discard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowHook::set(nullptr);
        SettingsHooks::setLoginItemHook(nullptr);
        Type::forget();
    }

    SettingsView& open()
    {
        SettingsWindow::show();
        settle();
        return *SettingsWindow::view();
    }

    // Runs what the window posted (settles, offset reports) and the layouts Qt would run, until both rest.
    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            platform.loop().runUntilIdle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        platform.loop().runUntilIdle();
    }

    // Ends every running animation of the window at its end value.
    static void finishAnimations(QWidget& root)
    {
        for (auto* animation : root.findChildren<QVariantAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->duration());
    }

    static std::string text(const KitLabel* label) { return label ? label->text().toStdString() : "<none>"; }

    std::shared_ptr<ScriptedAudio> audio = std::make_shared<ScriptedAudio>();
    std::shared_ptr<ScriptedSpeech> speech = std::make_shared<ScriptedSpeech>();
    std::shared_ptr<ScriptedKeyboard> keyboard = std::make_shared<ScriptedKeyboard>();
    std::shared_ptr<ScriptedAccessibility> accessibility = std::make_shared<ScriptedAccessibility>();
    std::shared_ptr<RecordingProcessLauncher> processes = std::make_shared<RecordingProcessLauncher>();
    std::shared_ptr<ScriptedHttp> http = std::make_shared<ScriptedHttp>();
};

} // namespace orvane::test
