// The orvane program: a tray application around the dictation controller.
//
// Before Qt starts, the arguments are copied as the system gave them (Qt removes what it takes for its
// own options and would turn bytes that are not UTF-8 into replacement characters; a path is used byte for
// byte), SIGPIPE is ignored (a write to a closed pipe fails with EPIPE, and the option that wrote it still
// ends through the quit path), and an X11 display that cannot be reached is said in one line on standard
// error with status 1, instead of Qt's abort.
//
// Threads at quit: the event loop ends on the main thread (a menu's "Quit Orvane" or SIGTERM/SIGINT),
// the delegate does its quit work, and the log and diagnostics queues are drained. Background threads
// that may still run then (the launch-time engine choice blocked on the server probe, detached HTTP
// requests) are not joined: the process leaves with _exit, so no static destructor runs under them.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QtGlobal>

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

// The platform plugin Qt will load: its "-platform" option (with one dash or two) over QT_QPA_PLATFORM;
// empty for Qt's default, the X11 one.
std::string qtPlatformName(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-platform" || arguments[i] == "--platform")
            return arguments[i + 1];
    const char* variable = std::getenv("QT_QPA_PLATFORM");
    return variable ? variable : "";
}

// While the application object is made: Qt's messages are held back, and when its X11 plugin cannot start
// (Qt then ends the process with an abort) the program says why and exits with status 1. Messages of a
// start that succeeds are written out afterwards, as Qt would have written them.
struct StartWatch {
    bool x11 = false;
    std::string reason; // the X11 plugin's first complaint
    std::string held;
};
StartWatch g_start;

void watchStart(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const std::string text = message.toStdString();
    const std::string_view category = context.category ? context.category : "";
    if (category == "qt.qpa.xcb" && g_start.reason.empty())
        g_start.reason = text;
    const char* display = std::getenv("DISPLAY");
    const bool noDisplay = !display || !*display;
    // The X11 plugin names the display it could not reach; any other failure (a library missing, say) is
    // told in Qt's own words below.
    if (type == QtFatalMsg && g_start.x11 && (noDisplay || !g_start.reason.empty())) {
        std::string reason = noDisplay ? std::string("DISPLAY is not set") : g_start.reason;
        while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\n'))
            reason.pop_back();
        std::fputs(("orvane: cannot reach an X11 display (" + reason + ")\n").c_str(), stderr);
        std::fflush(stderr);
        ::_exit(1);
    }
    g_start.held +=
        (category.empty() || category == "default" ? std::string() : std::string(category) + ": ") + text + "\n";
    if (type == QtFatalMsg) { // another plugin's failure: Qt's own words, then its abort
        std::fputs(g_start.held.c_str(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv, argv + argc);

    const std::string platformName = qtPlatformName(arguments);
    g_start.x11 = platformName.empty() || platformName.rfind("xcb", 0) == 0;
    const QtMessageHandler previousHandler = qInstallMessageHandler(watchStart);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    if (!g_start.held.empty()) {
        std::fputs(g_start.held.c_str(), stderr);
        std::fflush(stderr);
    }
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    // A tray application: no window of its own keeps it running, and closing one never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    installServices();

    auto collaborators = DictationController::defaultCollaborators();
    collaborators.showFeedback = FeedbackWindowController::show;
    auto delegate = std::make_unique<AppDelegate>(std::make_unique<HUD>(), std::move(collaborators),
                                                  AppDelegate::defaultEnvironment(arguments));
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
