#include "settings/frame/WindowChrome.h"

#include <QApplication>
#include <QWidget>

#include "foundations/Neon.h"
#include "foundations/kit/GlassBackdrop.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane::WindowChrome {

const std::set<std::string>& glassTitles()
{
    static const std::set<std::string> titles = {"Orvane Settings", "Send Feedback"};
    return titles;
}

void applyGlass(bool glass)
{
    const bool translucent = glass && compositingManagerRuns();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!glassTitles().count(window->windowTitle().toStdString()))
            continue;
        // Translucency is chosen when the native window is made; a window already on screen keeps its own.
        const bool made = window->testAttribute(Qt::WA_WState_Created);
        if (!made)
            window->setAttribute(Qt::WA_TranslucentBackground, translucent);
        const bool clear = made ? window->testAttribute(Qt::WA_TranslucentBackground) : translucent;
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window,
                         clear ? QColor(Qt::transparent) : toQColor(Neon::mid(WindowTheme::themeOf(window))));
        window->setPalette(palette);
    }
}

} // namespace orvane::WindowChrome
