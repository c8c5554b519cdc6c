#include "shell/AppDelegate.h"

#include <sys/utsname.h>

#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>

#include "dictation/AppFocus.h"
#include "dictation/LocalServer.h"
#include "dictation/Permissions.h"
#include "dictation/TextInserter.h"
#include "dictation/TextPipeline.h"
#include "dictation/WAVRecorder.h"
#include "feedback/FeedbackSubmitter.h"
#include "feedback/FeedbackWindowController.h"
#include "foundations/Diagnostics.h"
#include "foundations/DictationConflict.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Neon.h"
#include "foundations/Prefs.h"
#include "foundations/kit/WindowHook.h"
#include "models/ModelInstall.h"
#include "platform/Platform.h"
#include "settings/SettingsHooks.h"
#include "settings/SettingsWindow.h"
#include "shell/EngineChoice.h"
#include "shell/LoginItem.h"
#include "shell/MainMenu.h"
#include "shell/SelfTestOptions.h"
#include "shell/Updater.h"

namespace orvane {

namespace {

constexpr double kSecondCopyQuitDelay = 4.0;

std::string osVersion()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return "unknown";
    return std::string(names.sysname) + " " + names.release;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

} // namespace

AppDelegate::Environment AppDelegate::defaultEnvironment(std::vector<std::string> arguments)
{
    Environment env;
    env.arguments = std::move(arguments);
    env.makeStatusItem = makeTrayStatusItem;
    // Queued, so that a menu action or a timer finishes its turn before the loop ends.
    env.terminate = [](int status) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    };
    // The choice thread may be blocked on the server when the user quits; the process then ends without
    // waiting for it (main() drains the log and leaves with _exit, so no destructor runs under it).
    env.runUtility = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    env.servedModel = [](double timeout) { return ModelInstall::servedModel(timeout); };
    env.flushOutbox = FeedbackSubmitter::flushOutbox;
    env.stopLaunchedServer = LocalServer::stopLaunchedServer;
    env.insert = [](const std::string& text, const std::optional<platform::RunningApplication>& into) {
        TextInserter::insert(text, into, std::nullopt);
    };
    env.optionsBeforePurge = [](AppDelegate& delegate) {
        return SelfTestOptions::runBeforePurge(delegate.environment().arguments, delegate,
                                               SelfTestOptions::defaultOperations());
    };
    env.optionsAfterPurge = [](AppDelegate& delegate) {
        return SelfTestOptions::runAfterPurge(delegate.environment().arguments, delegate,
                                              SelfTestOptions::defaultOperations());
    };
    return env;
}

AppDelegate::AppDelegate(std::unique_ptr<HUDSurface> hud, DictationController::Collaborators collaborators,
                         Environment environment)
    : m_environment(std::move(environment)),
      m_dictation(DictationController::create(std::move(hud), std::move(collaborators))),
      m_createdAt(platform::clock().wallNow())
{}

AppDelegate::~AppDelegate()
{
    *m_alive = false;
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;

    // The lock is taken before the log is touched: a second copy must not rotate the running copy's log.
    auto& workspace = platform::workspace();
    m_lock.emplace(InstanceLock::acquire(InstanceLock::defaultFile(), workspace.processIdentifier()));
    m_secondCopy = !m_lock->held();
    // A second copy says so where its caller reads, before standard error goes into the log: it runs none
    // of the options it was given, and a caller that asked for one learns it failed (status 1).
    const bool optionsGiven = m_secondCopy && SelfTestOptions::anyGiven(m_environment.arguments);
    const auto holder = m_lock->holder();
    const std::string holderPid = holder ? std::to_string(*holder) : std::string("unknown");
    if (m_secondCopy) {
        std::string text = "orvane: another copy is running (pid " + holderPid + ")\n";
        if (optionsGiven)
            text += "orvane: the self-test options did not run\n";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }

    // 1-3: the log, focus tracking and the launch line.
    Log::install(m_secondCopy ? Log::Rotation::keep : Log::Rotation::rotate);
    AppFocus::start();
    std::string version = workspace.shortVersion();
    Log::write("Orvane launched version=" + (version.empty() ? std::string("0") : version) + " os=" + osVersion());
    if (m_lock->problem())
        Log::write("cannot take the lock: " + *m_lock->problem()); // and this copy runs as the only one

    // 4-5: the outbox (a second copy leaves it to the running one, which would send it too) and the updater.
    if (!m_secondCopy && m_environment.flushOutbox)
        m_environment.flushOutbox();
    Updater::shared().start();

    // 6: a second copy steps aside.
    if (m_secondCopy) {
        Log::write("another copy of Orvane is running (pid " + holderPid + "); this copy quits in 4 s");
        platform::mainLoop().postAfter(kSecondCopyQuitDelay, [alive = m_alive, terminate = m_environment.terminate,
                                                              status = optionsGiven ? 1 : 0] {
            if (*alive && terminate)
                terminate(status);
        });
        return;
    }

    // Recordings an earlier run left behind (a quit while uploading, a crash) are the user's audio: the copy
    // that runs removes them. A second copy never does, as the running copy may be recording.
    removeStaleRecordings(m_createdAt);

    // 7-10: palette, menus, status item, and the refresh on key and look changes.
    Neon::setPalette(Prefs::theme());
    MainMenu::install();
    WindowHook::set(MainMenu::attach); // every window of Orvane gets the menu's shortcuts
    SettingsHooks::setLoginItemHook(LoginItem::set);
    createStatusItem();
    m_triggerObserver = platform::notifications().observe(TriggerStore::changed, [alive = m_alive, this] {
        if (*alive)
            statusChanged();
    });

    // 11: permissions; no answer is awaited.
    Permissions::healStaleGrants();
    Permissions::requestSpeech();
    Permissions::requestMicrophone();
    if (!Permissions::accessibilityTrusted(false))
        Permissions::accessibilityTrusted(true);

    // 12-15.
    m_dictation->start();
    LoginItem::enforcePreference();
    chooseEngineAtLaunch();
    Log::write("ready");
    // The clean-up's one-time set-up, on a thread of its own: start-up does not wait for it, and the first
    // dictation finds it done.
    if (m_environment.runUtility)
        m_environment.runUtility(TextPipeline::warmUp);

    // 16: the self-test options, with the purge between their two halves.
    using SelfTestOptions::Outcome;
    if (m_environment.optionsBeforePurge && m_environment.optionsBeforePurge(*this) == Outcome::end)
        return;
    History::purge(Prefs::historyRetentionDays());
    Diagnostics::purge(Prefs::historyRetentionDays());
    if (m_environment.optionsAfterPurge && m_environment.optionsAfterPurge(*this) == Outcome::end)
        return;

    // 17.
    if (const auto others = DictationConflict::running(); !others.empty())
        Log::write("other dictation app running: " + joined(others));
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_dictation->quit();
    platform::audio().shutDown();
    if (m_environment.stopLaunchedServer)
        m_environment.stopLaunchedServer();
    // Preferences a full disk kept from their file get one more try before the process ends.
    platform::defaults().synchronize();
}

void AppDelegate::chooseEngineAtLaunch()
{
    if (!m_environment.runUtility || !m_environment.servedModel)
        return;
    // What is stored before the options run: the thread may start after an option has stored an engine.
    m_environment.runUtility([served = m_environment.servedModel, before = EngineChoice::storedEngine()] {
        EngineChoice::run(served, before);
    });
}

void AppDelegate::createStatusItem()
{
    if (!m_environment.makeStatusItem)
        return;
    m_statusItem = m_environment.makeStatusItem();
    if (!m_statusItem)
        return;
    if (m_statusItem->hasButton())
        m_statusItem->setToolTip(toolTip());
    m_statusItem->setMenu([this] { return rebuild(); }, [this](const MenuItem& chosen) { perform(chosen); });
}

void AppDelegate::statusChanged()
{
    if (!m_statusItem)
        return;
    if (m_statusItem->hasButton())
        m_statusItem->setToolTip(toolTip());
    m_statusItem->rebuildMenu();
}

void AppDelegate::perform(const MenuItem& item)
{
    const std::string& action = item.action;
    if (action == "pasteLastDictation")
        pasteLastDictation();
    else if (action == "pasteRecent:")
        pasteRecent(item);
    else if (action == "openSettings:")
        openSettings();
    else if (action == "openFeedback")
        openFeedback();
    else if (action == "checkForUpdates:")
        checkForUpdates();
    else if (action == "terminate:" && m_environment.terminate)
        m_environment.terminate(0);
}

void AppDelegate::pasteLastDictation()
{
    m_dictation->pasteLast();
}

void AppDelegate::pasteRecent(const MenuItem& sender)
{
    if (!sender.representedText)
        return;
    m_dictation->lastShortcutAt = platform::clock().now();
    const auto front = platform::workspace().frontApplication();
    if (m_environment.insert)
        m_environment.insert(*sender.representedText, front);
}

void AppDelegate::openSettings()
{
    SettingsWindow::show(); // notes the front application itself
}

void AppDelegate::openFeedback()
{
    FeedbackWindowController::show(std::nullopt); // which lets focus tracking sample the front application
}

void AppDelegate::checkForUpdates()
{
    Updater::shared().checkForUpdates();
}

} // namespace orvane
