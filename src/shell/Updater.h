#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Updater.h"

namespace orvane {

// Holds the one update controller of the process (the installed platform::Updater), created and started
// at launch and asked for a check by the main menu's "Check for Updates…". When the controller cannot
// check (the null updater of Linux builds), the user is told that updates come through the system's
// package manager. Main thread.
class Updater {
public:
    // The one Updater, created on first use and kept for the life of the process.
    static Updater& shared();

    // The text the user is shown when no check can be made.
    static constexpr const char* packageManagerNotice =
        "Orvane is updated through your system's package manager. Use it to check for a newer version.";

    // Takes the controller from the platform services and starts it, unless it has one already.
    void start();
    // The menu action: starts the controller first when needed, then asks it for a check.
    void checkForUpdates();

    bool hasController() const { return m_controller != nullptr; }
    // How the notice reaches the user; by default a small message box that does not block.
    std::function<void(const std::string&)> tellUser;

    Updater();

private:
    std::shared_ptr<platform::Updater> m_controller;
};

} // namespace orvane
