#pragma once

#include <functional>

namespace orvane::QuitSignals {

// Turns SIGTERM and SIGINT into a call of `quit` on the Qt event loop: the handler only writes one byte
// into a pipe, which a socket notifier reads on the main thread. Call once, after the QApplication exists.
void install(std::function<void()> quit);

} // namespace orvane::QuitSignals
