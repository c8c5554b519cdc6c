#include "shell/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "dictation/AppFocus.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include "settings/SettingsWindow.h"
#include "shell/QtMenu.h"
#include "shell/Updater.h"

namespace orvane::MainMenu {

namespace {

using platform::KeyFlag::command;
using platform::KeyFlag::shift;

Menu g_installed;

MenuItem entry(std::string title, std::string action, std::string key = {}, std::uint64_t mask = command)
{
    MenuItem m;
    m.title = std::move(title);
    m.action = std::move(action);
    m.key = std::move(key);
    m.modifierMask = m.key.empty() ? 0 : mask;
    return m;
}

// The edit command on whichever text field has the focus.
template <class Field> bool editField(QWidget* focus, const std::string& action)
{
    auto* field = qobject_cast<Field*>(focus);
    if (!field)
        return false;
    if (action == "undo:")
        field->undo();
    else if (action == "redo:")
        field->redo();
    else if (action == "cut:")
        field->cut();
    else if (action == "copy:")
        field->copy();
    else if (action == "paste:")
        field->paste();
    else if (action == "selectAll:")
        field->selectAll();
    return true;
}

void perform(const MenuItem& item, QWidget* window)
{
    const std::string& action = item.action;
    if (action == "orderFrontStandardAboutPanel:") {
        platform::notifications().post(AppFocus::activationNotification);
        QMessageBox::about(window, QStringLiteral("About Orvane"),
                           QStringLiteral("Orvane %1\nPush-to-talk dictation.").arg(QStringLiteral(ORVANE_VERSION)));
    } else if (action == "checkForUpdates:") {
        Updater::shared().checkForUpdates();
    } else if (action == "openSettings:") {
        SettingsWindow::show(); // notes the front application itself
    } else if (action == "hide:") {
        window->window()->hide();
    } else if (action == "terminate:") {
        QApplication::quit();
    } else {
        QWidget* focus = QApplication::focusWidget();
        editField<QLineEdit>(focus, action) || editField<QTextEdit>(focus, action) ||
            editField<QPlainTextEdit>(focus, action);
    }
}

} // namespace

Menu model()
{
    MenuItem application;
    application.submenu = {
        entry("About Orvane", "orderFrontStandardAboutPanel:"),
        entry("Check for Updates\u2026", "checkForUpdates:"),
        MenuItem::makeSeparator(),
        entry("Settings\u2026", "openSettings:", ","),
        MenuItem::makeSeparator(),
        entry("Hide Orvane", "hide:", "h"),
        entry("Quit Orvane", "terminate:", "q"),
    };
    MenuItem edit;
    edit.submenuTitle = "Edit"; // the item itself is untitled
    edit.submenu = {
        entry("Undo", "undo:", "z"),
        entry("Redo", "redo:", "z", shift | command),
        MenuItem::makeSeparator(),
        entry("Cut", "cut:", "x"),
        entry("Copy", "copy:", "c"),
        entry("Paste", "paste:", "v"),
        entry("Select All", "selectAll:", "a"),
    };
    return {application, edit};
}

void install()
{
    if (g_installed.empty())
        g_installed = model();
}

const Menu& installed()
{
    return g_installed;
}

void attach(QWidget* window)
{
    if (!window)
        return;
    install();
    for (const MenuItem& top : g_installed) {
        for (const MenuItem& item : top.submenu) {
            if (item.separator || item.key.empty())
                continue;
            auto* action = new QAction(QtMenu::literalTitle(item.title), window);
            action->setShortcut(QtMenu::keySequence(item.key, item.modifierMask));
            action->setShortcutContext(Qt::WindowShortcut);
            QObject::connect(action, &QAction::triggered, window, [item, window] { perform(item, window); });
            window->addAction(action);
        }
    }
}

} // namespace orvane::MainMenu
