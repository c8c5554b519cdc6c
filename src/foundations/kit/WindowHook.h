#pragma once

#include <functional>

class QWidget;

namespace orvane {

// What every new window of Orvane gets from the shell: the shell sets the hook once at start-up (it gives
// the window the main menu's shortcuts), and each window calls apply() when it is made. The windows'
// libraries sit below the shell, so they cannot call it directly. Without a hook (tests), apply() does
// nothing. Main thread.
namespace WindowHook {

void set(std::function<void(QWidget* window)> hook);
void apply(QWidget* window);

} // namespace WindowHook

} // namespace orvane
