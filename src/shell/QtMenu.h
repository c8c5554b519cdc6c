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
// The Qt key sequence of a key equivalent. For the keys of this application's windows command is Ctrl,
// control is Meta and option is Alt; for a desktop chord the key tap's own translation holds: control is
// Ctrl, option is Alt and command is Meta (Super). Empty for an item without a key.
QKeySequence keySequence(const std::string& key, std::uint64_t modifierMask, bool desktopChord = false);
// Replaces the menu's actions by the model's items (submenus as child menus); choosing an item calls
// `perform` with that item.
void fill(QMenu& menu, const Menu& model, const std::function<void(const MenuItem&)>& perform);

} // namespace orvane::QtMenu
