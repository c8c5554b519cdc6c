#include "settings/SettingsWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include "dictation/AppFocus.h"
#include "foundations/Prefs.h"
#include "foundations/kit/WindowHook.h"
#include "platform/Platform.h"
#include "settings/SettingsView.h"
#include "settings/WindowChrome.h"

namespace orvane::SettingsWindow {

namespace {

SettingsView*& window()
{
    static SettingsView* made = nullptr;
    return made;
}

// The dark look of the controls Qt draws itself (the scroll bar, the alert).
QPalette darkPalette()
{
    QPalette palette;
    const QColor window = QColor::fromRgbF(0.03f, 0.04f, 0.07f), text = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.06f, 0.07f, 0.11f));
    palette.setColor(QPalette::AlternateBase, QColor::fromRgbF(0.09f, 0.10f, 0.15f));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor::fromRgbF(0.10f, 0.11f, 0.16f));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Mid, QColor::fromRgbF(0.16f, 0.17f, 0.23f));
    palette.setColor(QPalette::Dark, QColor::fromRgbF(0.02f, 0.02f, 0.04f));
    palette.setColor(QPalette::Light, QColor::fromRgbF(0.22f, 0.23f, 0.30f));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

SettingsView* make()
{
    auto state = std::make_unique<SettingsState>();
    state->readStored();
    auto* view = new SettingsView(std::move(state));
    view->setWindowTitle(QStringLiteral("Orvane Settings"));
    view->setPalette(darkPalette());
    WindowHook::apply(view);
    WindowChrome::applyGlass(Prefs::windowStyle() == WindowStyle::glass);
    view->setMinimumSize(800, 520);
    view->resize(840, 820);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = view->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        view->move(frame.topLeft());
    }
    return view;
}

} // namespace

void show()
{
    // The application the user is in is noted before a window of ours takes the focus.
    platform::notifications().post(AppFocus::activationNotification);
    SettingsView*& view = window();
    if (!view)
        view = make();
    if (view->isMinimized())
        view->showNormal();
    else
        view->show();
    view->raise();
    view->activateWindow();
}

SettingsView* view()
{
    return window();
}

void discard()
{
    delete window();
    window() = nullptr;
}

} // namespace orvane::SettingsWindow
