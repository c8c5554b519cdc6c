#pragma once

#include <memory>

#include "platform/MainLoop.h"

namespace orvane::platform {

// The main loop over the Qt application's event loop. Create it on the thread that runs
// QApplication::exec(), after the QCoreApplication exists.
std::shared_ptr<MainLoop> makeQtMainLoop();

} // namespace orvane::platform
