#pragma once

#include <memory>
#include <string_view>

#include "platform/Accessibility.h"
#include "platform/Keyboard.h"
#include "platform/KeyboardLayout.h"
#include "platform/MainLoop.h"
#include "platform/Workspace.h"

namespace orvane::platform {

// The keyboard layout of the X server named by $DISPLAY, through xkbcommon-x11. When no server can be
// reached every key types nothing.
std::shared_ptr<KeyboardLayout> makeX11KeyboardLayout();

// The session's keyboard on the X server named by $DISPLAY: XInput2 raw events for the tap, passive key
// grabs for the swallowable chords, XTest for synthetic keys. The tap's callback runs on `mainLoop`.
// Without a server (or without XInput2 and XTest) nothing can be installed or typed, and every key reads
// as up. Create, use and destroy it on the main thread.
std::shared_ptr<Keyboard> makeX11Keyboard(std::shared_ptr<MainLoop> mainLoop);

// Whether a window class (WM_CLASS, case-insensitive) is that of a terminal emulator, whose paste chord
// is Shift+Control+V.
bool isTerminalWindowClass(std::string_view windowClass);

// Focus through EWMH: an application's focused element is its window that is active (_NET_ACTIVE_WINDOW
// and _NET_WM_PID), and focusing it asks the window manager to activate it (without a window manager the
// input focus is set directly). Trusted when the server offers XInput2 and XTest; there is nothing to
// prompt for. Main thread.
std::shared_ptr<Accessibility> makeX11Accessibility();

// The front application and activation through EWMH, over `processes` (the /proc workspace) for the
// rest: the front application is the process that owns the active window (its identifier the
// executable's file name, its name the window's WM_CLASS class or else that file name), and activating a
// process activates its topmost window. Main thread.
std::shared_ptr<Workspace> makeX11Workspace(std::shared_ptr<Workspace> processes);

} // namespace orvane::platform
