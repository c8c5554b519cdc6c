#include "settings/SettingsWindow.h"

#include "dictation/AppFocus.h"
#include "foundations/Prefs.h"
#include "foundations/kit/WindowHook.h"
#include "foundations/kit/WindowPlacement.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Platform.h"
#include "settings/SettingsView.h"
#include "settings/frame/WindowChrome.h"

namespace orvane::SettingsWindow {

namespace {

SettingsView*& window()
{
    static SettingsView* made = nullptr;
    return made;
}

SettingsView* make()
{
    auto state = std::make_unique<SettingsState>();
    state->readStored();
    auto* view = new SettingsView(std::move(state));
    view->setWindowTitle(QStringLiteral("Orvane Settings"));
    WindowTheme::apply(view);
    WindowHook::apply(view);
    WindowChrome::applyGlass(Prefs::windowStyle() == WindowStyle::glass);
    view->setMinimumSize(800, 520);
    WindowPlacement::fit(view, QSize(840, 820));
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
