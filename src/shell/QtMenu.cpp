#include "shell/QtMenu.h"

#include <cctype>

#include <QAction>
#include <QMenu>

#include "platform/Keyboard.h"

namespace orvane::QtMenu {

QString literalTitle(const std::string& title)
{
    QString text = QString::fromStdString(title);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

QKeySequence keySequence(const std::string& key, std::uint64_t modifierMask)
{
    // Key equivalents are single printable ASCII characters, whose Qt key is their upper-case code.
    if (key.size() != 1 || key[0] < 0x21 || key[0] > 0x7e)
        return {};
    const int qtKey = std::toupper(static_cast<unsigned char>(key[0]));
    int modifiers = 0;
    if (modifierMask & platform::KeyFlag::shift)
        modifiers |= Qt::ShiftModifier;
    if (modifierMask & platform::KeyFlag::control)
        modifiers |= Qt::MetaModifier;
    if (modifierMask & platform::KeyFlag::option)
        modifiers |= Qt::AltModifier;
    if (modifierMask & platform::KeyFlag::command)
        modifiers |= Qt::ControlModifier;
    return QKeySequence(QKeyCombination::fromCombined(qtKey | modifiers));
}

void fill(QMenu& menu, const Menu& model, const std::function<void(const MenuItem&)>& perform)
{
    // Actions and submenus of the previous build are owned by the menu; clear() deletes the actions, and
    // the submenus are deleted with them below.
    for (QMenu* sub : menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    menu.clear();
    for (const MenuItem& item : model) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        if (!item.submenu.empty()) {
            QMenu* sub = menu.addMenu(literalTitle(item.title.empty() ? item.submenuTitle : item.title));
            fill(*sub, item.submenu, perform);
            sub->menuAction()->setEnabled(item.enabled);
            continue;
        }
        QString text = literalTitle(item.title);
        if (!item.desktopChord.empty())
            text += QLatin1Char('\t') + literalTitle(item.desktopChord); // after a tab: the shortcut column
        QAction* action = menu.addAction(text);
        action->setEnabled(item.enabled && !item.action.empty());
        if (item.desktopChord.empty())
            action->setShortcut(keySequence(item.key, item.modifierMask));
        action->setShortcutVisibleInContextMenu(true);
        QObject::connect(action, &QAction::triggered, &menu, [perform, item] { perform(item); });
    }
}

} // namespace orvane::QtMenu
