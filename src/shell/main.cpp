// The orvane program: a tray application around the dictation controller.
//
// Threads at quit: the event loop ends on the main thread (a menu's "Quit Orvane" or SIGTERM/SIGINT),
// the delegate does its quit work, and the log and diagnostics queues are drained. Background threads
// that may still run then (the launch-time engine choice blocked on the server probe, detached HTTP
// requests) are not joined: the process leaves with _exit, so no static destructor runs under them.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "dictation/DictationController.h"
#include "dictation/hud/HUD.h"
#include "feedback/FeedbackWindowController.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"
#include "platform/Platform.h"
#include "platform/curl/CurlHttp.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/pulse/PulsePlatform.h"
#include "platform/qt/QtMainLoop.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/sphinx/SphinxPlatform.h"
#include "platform/x11/X11Platform.h"
#include "shell/AppDelegate.h"
#include "shell/QuitSignals.h"

using namespace orvane;

namespace {

void installServices()
{
    platform::Services s;
    s.mainLoop = platform::makeQtMainLoop();
    s.clock = platform::makeSystemClock();
    s.paths = platform::makeXdgPaths();
    s.notifications = std::make_shared<platform::NotificationCenter>();
    platform::install(s); // the paths are needed for the defaults' file
    // An unreadable preferences file is kept aside before anything starts from the defaults, and said in
    // the log; the line comes before the log is installed, and a rotation at install moves it along.
    s.defaults = platform::makeFileDefaults((s.paths->config() / "defaults.json").string(),
                                            [](const std::string& line) { Log::write(line); });
    s.http = platform::makeCurlHttp();
    s.processes = platform::makePosixProcessLauncher();
    s.workspace = platform::makeX11Workspace(platform::makeProcWorkspace("orvane", ORVANE_VERSION));
    s.keyboardLayout = platform::makeX11KeyboardLayout();
    s.audio = platform::makePulseAudio();
    s.speech = platform::makeSphinxSpeech();
    s.keyboard = platform::makeX11Keyboard(s.mainLoop);
    s.pasteboard = platform::makeQtPasteboard();
    s.accessibility = platform::makeX11Accessibility();
    s.loginService = platform::makeXdgLoginService([](const std::string& line) { Log::write(line); });
    s.updater = platform::makeNullUpdater();
    platform::install(std::move(s));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    // A tray application: no window of its own keeps it running, and closing one never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    installServices();

    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments())
        arguments.push_back(argument.toStdString());

    auto collaborators = DictationController::defaultCollaborators();
    collaborators.showFeedback = FeedbackWindowController::show;
    auto delegate = std::make_unique<AppDelegate>(std::make_unique<HUD>(), std::move(collaborators),
                                                  AppDelegate::defaultEnvironment(std::move(arguments)));
    QuitSignals::install([] { QApplication::quit(); });

    // Start-up runs once the event loop has begun, as launching has then finished.
    QTimer::singleShot(0, &application, [&delegate] { delegate->applicationDidFinishLaunching(); });
    const int status = QApplication::exec();

    delegate->applicationWillTerminate();
    Log::write("quit");
    Log::queue().sync([] {});
    Diagnostics::queue().sync([] {});
    std::fflush(nullptr);
    ::_exit(status);
}
