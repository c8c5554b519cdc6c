#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QKeySequence>
#include <QString>

#include "shell/MenuModel.h"

class QMenu;

namespace orvane::QtMenu {

// A menu title shown literally: "&" doubled, so that nothing becomes a mnemonic.
QString literalTitle(const std::string& title);
// The Qt key sequence of a key equivalent of this application's windows: command is Ctrl, control is
// Meta and option is Alt. Empty for an item without a key.
QKeySequence keySequence(const std::string& key, std::uint64_t modifierMask);
// Replaces the menu's actions by the model's items (submenus as child menus); choosing an item calls
// `perform` with that item. A desktop chord is shown by its name in the shortcut column and is no
// shortcut of the menu: the key tap answers it wherever the focus is.
void fill(QMenu& menu, const Menu& model, const std::function<void(const MenuItem&)>& perform);

} // namespace orvane::QtMenu
