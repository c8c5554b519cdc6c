#pragma once

#include "shell/MenuModel.h"

class QWidget;

namespace orvane {

// The application's main menu: the application menu (About, Check for Updates…, Settings…, Hide, Quit)
// and the Edit menu with the standard editing commands. The Linux desktop has no global menu bar, so the
// menu is kept as a model and its key equivalents are given to the application's own windows through
// attach(). Main thread.
namespace MainMenu {

// The two top-level items, each with its submenu, in order.
Menu model();
// Builds the main menu once and keeps it for the life of the process; a second call does nothing.
void install();
// The installed menu (empty before install()).
const Menu& installed();
// Adds the menu's commands with their shortcuts to a window of this application as QActions, active
// while that window (or one of its children) has the focus. Edit commands act on the focused text field.
void attach(QWidget* window);

} // namespace MainMenu

} // namespace orvane
