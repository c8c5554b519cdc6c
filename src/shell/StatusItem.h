#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/MenuModel.h"

namespace orvane {

// The one item of the application in the desktop's system tray: its image, its tooltip and its menu.
// The menu is built from a model on every opening (and on refresh()), so it always shows current data;
// choosing an item hands that item back to `perform`. Main thread.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    // Whether the item has something to show an image and tooltip on (a tray icon does; tests may not).
    virtual bool hasButton() const = 0;
    virtual void setToolTip(const std::string& text) = 0;
    // Sets the menu: `build` gives its items, `perform` runs a chosen one. Builds it once at once.
    virtual void setMenu(std::function<Menu()> build, std::function<void(const MenuItem&)> perform) = 0;
    // Rebuilds the menu from its model now.
    virtual void rebuildMenu() = 0;
};

// The tray icon (QSystemTrayIcon) with the brand mark drawn so that it reads on dark and light panels.
// A left click opens the same menu at the pointer as a right click does. Needs the QApplication.
std::unique_ptr<StatusItem> makeTrayStatusItem();

} // namespace orvane
