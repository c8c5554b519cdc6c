#pragma once

#include <memory>

#include "platform/Pasteboard.h"

namespace orvane::platform {

// The general clipboard through Qt (QGuiApplication::clipboard(), on X11 the CLIPBOARD selection). Create
// it on the thread that runs the Qt event loop, after the QGuiApplication exists, and drop it before the
// application goes. Changes by other applications are counted as the event loop delivers Qt's notice.
std::shared_ptr<Pasteboard> makeQtPasteboard();

} // namespace orvane::platform
