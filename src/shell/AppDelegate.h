#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictation/DictationController.h"
#include "dictation/HUDSurface.h"
#include "foundations/Trigger.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "shell/MenuModel.h"
#include "shell/SecondCopy.h"
#include "shell/SelfTestOptions.h"
#include "shell/StatusItem.h"

namespace orvane {

// The application's one delegate: brings the system up in its fixed order when the application has
// finished launching, lets a second copy step aside, holds the status item and the dictation
// controller, answers the menus' actions, and does the quit work. Main thread only; it lives until the
// process ends.
class AppDelegate {
public:
    // What the delegate reaches beyond the installed platform services. defaultEnvironment() wires the
    // real operations; tests replace them.
    struct Environment {
        // The process's arguments as the system gave them (bytes, before Qt took its own options), the
        // program first.
        std::vector<std::string> arguments;
        // Creates the status item; unset, the delegate has none (its menu model is still built).
        std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
        // Asks the application to end its event loop with an exit status (0 for success); the quit work
        // (applicationWillTerminate()) runs after it and the process ends with that status.
        std::function<void(int status)> terminate;
        // Runs work on a utility thread; it must not wait for the work.
        std::function<void(std::function<void()>)> runUtility;
        // The model the transcription server serves, asked with a time-out (blocks).
        std::function<std::optional<std::string>(double timeout)> servedModel;
        std::function<void()> flushOutbox;
        std::function<void()> stopLaunchedServer;
        // Puts a text into an application (TextInserter::insert without a focus anchor).
        std::function<void(const std::string&, const std::optional<platform::RunningApplication>&)> insert;
        // The two halves of the self-test options, around the purge of old history and diagnostics.
        std::function<SelfTestOptions::Outcome(AppDelegate&)> optionsBeforePurge;
        std::function<SelfTestOptions::Outcome(AppDelegate&)> optionsAfterPurge;
    };
    static Environment defaultEnvironment(std::vector<std::string> arguments);

    // Creates the dictation controller over the pill; starts nothing.
    AppDelegate(std::unique_ptr<HUDSurface> hud, DictationController::Collaborators collaborators,
                Environment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The start-up sequence, once. A second copy says on standard error that another copy runs (and, when
    // it was given a self-test option, that the options did not run), and quits 4 s later with status 0
    // (1 when an option was given).
    void applicationDidFinishLaunching();
    // The quit work, once the event loop has ended: aborts a dictation in flight, so that no recording
    // outlives the process, and stops the transcription server this process launched.
    void applicationWillTerminate();

    // "Orvane — tap Right Alt to dictate" and its variants.
    static std::string toolTip();
    // A dictated text as a one-line menu title of at most 54 characters.
    static std::string menuTitle(const std::string& text);
    // The status menu as it is now.
    Menu rebuild() const;
    // Runs a chosen menu item's action.
    void perform(const MenuItem& item);

    void pasteLastDictation();
    void pasteRecent(const MenuItem& sender);
    void openSettings();
    void openFeedback();
    void checkForUpdates();

    bool isSecondCopy() const { return m_secondCopy; }
    const std::shared_ptr<DictationController>& dictation() const { return m_dictation; }
    StatusItem* statusItem() const { return m_statusItem.get(); }
    // The preview pill of "--hud-preview", kept until the process ends.
    void keepHUDPreview(std::shared_ptr<HUDSurface> pill) { m_hudPreview = std::move(pill); }
    HUDSurface* hudPreview() const { return m_hudPreview.get(); }
    const Environment& environment() const { return m_environment; }

private:
    void createStatusItem();
    void statusChanged();
    void chooseEngineAtLaunch();

    Environment m_environment;
    std::unique_ptr<StatusItem> m_statusItem;
    std::shared_ptr<DictationController> m_dictation;
    std::shared_ptr<HUDSurface> m_hudPreview;
    std::optional<InstanceLock> m_lock;
    std::optional<platform::NotificationCenter::Observation> m_triggerObserver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // When the delegate was made, at the start of the process: recordings written before are stale.
    std::chrono::system_clock::time_point m_createdAt;
    bool m_secondCopy = false;
    bool m_launched = false;
    bool m_terminated = false;
};

} // namespace orvane
