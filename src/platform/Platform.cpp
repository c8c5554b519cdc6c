#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace orvane::platform {

namespace {
Services g_services;

class NullUpdater final : public Updater {
public:
    void start() override {}
    bool checkForUpdates() override { return false; }
};

template <class T> T& require(const std::shared_ptr<T>& service, const char* name)
{
    if (!service) {
        std::fprintf(stderr, "platform service used before it was installed: %s\n", name);
        std::abort();
    }
    return *service;
}
} // namespace

std::shared_ptr<Updater> makeNullUpdater()
{
    return std::make_shared<NullUpdater>();
}

Services install(Services services)
{
    return std::exchange(g_services, std::move(services));
}
const Services& services()
{
    return g_services;
}

MainLoop& mainLoop()
{
    return require(g_services.mainLoop, "mainLoop");
}
Clock& clock()
{
    return require(g_services.clock, "clock");
}
Paths& paths()
{
    return require(g_services.paths, "paths");
}
Defaults& defaults()
{
    return require(g_services.defaults, "defaults");
}
NotificationCenter& notifications()
{
    return require(g_services.notifications, "notifications");
}
Http& http()
{
    return require(g_services.http, "http");
}
ProcessLauncher& processes()
{
    return require(g_services.processes, "processes");
}
Workspace& workspace()
{
    return require(g_services.workspace, "workspace");
}
KeyboardLayout& keyboardLayout()
{
    return require(g_services.keyboardLayout, "keyboardLayout");
}
Audio& audio()
{
    return require(g_services.audio, "audio");
}
Speech& speech()
{
    return require(g_services.speech, "speech");
}
Keyboard& keyboard()
{
    return require(g_services.keyboard, "keyboard");
}
Pasteboard& pasteboard()
{
    return require(g_services.pasteboard, "pasteboard");
}
Accessibility& accessibility()
{
    return require(g_services.accessibility, "accessibility");
}
LoginService& loginService()
{
    return require(g_services.loginService, "loginService");
}
Updater& updater()
{
    return require(g_services.updater, "updater");
}

} // namespace orvane::platform
