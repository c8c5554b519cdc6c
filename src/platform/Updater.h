#pragma once

#include <memory>

namespace orvane::platform {

// The update mechanism of the program. On Linux updates come through the system's package manager, so
// the one backend is a null updater: it downloads, installs and runs nothing. Main thread.
class Updater {
public:
    virtual ~Updater() = default;
    // Starts the updater's own schedule of checks (the null updater has none).
    virtual void start() = 0;
    // A check the user asked for. False when this updater cannot check at all, so the caller tells the
    // user where updates come from instead.
    virtual bool checkForUpdates() = 0;
};

// The updater that does nothing: start() returns at once and checkForUpdates() answers false.
std::shared_ptr<Updater> makeNullUpdater();

} // namespace orvane::platform
