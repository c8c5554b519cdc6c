#pragma once

#include <memory>

#include "platform/Accessibility.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Http.h"
#include "platform/Keyboard.h"
#include "platform/KeyboardLayout.h"
#include "platform/LoginService.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Speech.h"
#include "platform/Updater.h"
#include "platform/Workspace.h"

namespace orvane::platform {

// The platform services the system reaches the operating system through. The shell installs the real
// implementations once, at start-up, before any other thread runs; tests install fakes through a scoped
// guard (tests/support). Every service must be set before it is used.
struct Services {
    std::shared_ptr<MainLoop> mainLoop;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Paths> paths;
    std::shared_ptr<Defaults> defaults;
    std::shared_ptr<NotificationCenter> notifications;
    std::shared_ptr<Http> http;
    std::shared_ptr<ProcessLauncher> processes;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<KeyboardLayout> keyboardLayout;
    std::shared_ptr<Audio> audio;
    std::shared_ptr<Speech> speech;
    std::shared_ptr<Keyboard> keyboard;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<LoginService> loginService;
    std::shared_ptr<Updater> updater;
};

// Replaces every service and returns the ones installed before.
Services install(Services services);
const Services& services();

MainLoop& mainLoop();
Clock& clock();
Paths& paths();
Defaults& defaults();
NotificationCenter& notifications();
Http& http();
ProcessLauncher& processes();
Workspace& workspace();
KeyboardLayout& keyboardLayout();
Audio& audio();
Speech& speech();
Keyboard& keyboard();
Pasteboard& pasteboard();
Accessibility& accessibility();
LoginService& loginService();
Updater& updater();

} // namespace orvane::platform
