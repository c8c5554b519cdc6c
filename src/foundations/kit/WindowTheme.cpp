#include "foundations/kit/WindowTheme.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"

namespace orvane {

namespace {

constexpr char kStyleProperty[] = "orvaneThemeStyle";
constexpr char kThemeProperty[] = "orvaneTheme";

// The themed window a widget belongs to: its own window, or for a window it opened (a menu, a pop-up
// list) the window of the widget that opened it. None for a widget outside every themed window.
QWidget* themedWindow(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        QWidget* window = at->window();
        if (WindowTheme::styleOf(window))
            return window;
        at = window;
    }
    return nullptr;
}

// Gives every widget of a themed window, as it is polished before it first shows, the window's style,
// and a window it opens the theme's palette at every showing: widgets and pop-ups made at any time look
// alike.
class ThemeSpread final : public QObject {
public:
    explicit ThemeSpread(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if ((type != QEvent::Polish && type != QEvent::Show) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Show && !widget->isWindow())
            return false;
        QWidget* window = themedWindow(widget);
        if (!window || window == widget)
            return false;
        // A widget drawn by the kit's shared style (ThemeStyle::setButtonLook) takes its window's.
        if (type == QEvent::Polish &&
            (!widget->testAttribute(Qt::WA_SetStyle) || dynamic_cast<ThemeStyle*>(widget->style())) &&
            widget->style() != WindowTheme::styleOf(window))
            widget->setStyle(WindowTheme::styleOf(window));
        // A window it opens shows in the theme's palette, also where Qt gave it the desktop's, whatever
        // the window's own surface (a glass window's is clear). Its widgets are given the palette too: a
        // menu-like list draws its items in the roles their own palette sets, the rest in a plain menu's.
        if (widget->isWindow()) {
            const QPalette theme = WindowTheme::palette(WindowTheme::themeOf(window));
            QList<QWidget*> all = widget->findChildren<QWidget*>();
            all.prepend(widget);
            for (QWidget* each : all)
                if (each->palette() != theme || each->palette().resolveMask() != theme.resolveMask())
                    each->setPalette(theme);
        }
        return false;
    }
};

void spreadOnce()
{
    static QPointer<ThemeSpread> spread;
    if (!spread && qApp) {
        spread = new ThemeSpread(qApp);
        qApp->installEventFilter(spread);
    }
}

} // namespace

QPalette WindowTheme::palette(Palette theme)
{
    const QColor surface = toQColor(Neon::mid(theme)), text = KitStyle::white93(), muted = toQColor(Neon::muted(theme)),
                 accent = toQColor(Neon::accent(theme));
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        const QColor ink = off ? KitStyle::white93(0.4) : text;
        palette.setColor(group, QPalette::Window, surface);
        palette.setColor(group, QPalette::Button, surface.lighter(160));
        palette.setColor(group, QPalette::Base, surface.darker(130));
        palette.setColor(group, QPalette::AlternateBase, surface.lighter(130));
        palette.setColor(group, QPalette::ToolTipBase, surface);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            palette.setColor(group, role, ink);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, muted);
        palette.setColor(group, QPalette::Light, surface.lighter(260));
        palette.setColor(group, QPalette::Midlight, surface.lighter(200));
        palette.setColor(group, QPalette::Mid, surface.lighter(170));
        palette.setColor(group, QPalette::Dark, surface.darker(160));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight,
                         off ? toQColor(Neon::accent(theme), 0.25) : toQColor(Neon::accent(theme), 0.55));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, accent);
        palette.setColor(group, QPalette::LinkVisited, toQColor(Neon::second(theme)));
    }
    return palette;
}

void WindowTheme::apply(QWidget* window)
{
    if (!window)
        return;
    spreadOnce();
    if (!styleOf(window)) {
        auto* style = new ThemeStyle;
        style->setParent(window);
        window->setProperty(kStyleProperty, QVariant::fromValue<QObject*>(style));
    }
    const Palette theme = Neon::palette();
    const QVariant before = window->property(kThemeProperty);
    window->setProperty(kThemeProperty, static_cast<int>(theme));
    QPalette now = palette(theme);
    QToolTip::setPalette(now);
    // A translucent window's surface is clear: its glass shows what lies behind it.
    if (window->testAttribute(Qt::WA_TranslucentBackground))
        now.setColor(QPalette::Window, Qt::transparent);
    window->setPalette(now);
    ThemeStyle* style = styleOf(window);
    for (QWidget* child : window->findChildren<QWidget*>())
        if (!child->testAttribute(Qt::WA_SetStyle) || dynamic_cast<ThemeStyle*>(child->style()))
            if (child->style() != style)
                child->setStyle(style);
    // Widgets with a palette of their own get no PaletteChange; they still paint in the new theme.
    if (before.isValid() && before.toInt() != static_cast<int>(theme))
        window->update();
}

Palette WindowTheme::themeOf(const QWidget* widget)
{
    if (QWidget* window = themedWindow(widget)) {
        const QVariant theme = window->property(kThemeProperty);
        if (theme.isValid())
            return static_cast<Palette>(theme.toInt());
    }
    return Neon::palette();
}

ThemeStyle* WindowTheme::styleOf(const QWidget* window)
{
    if (!window)
        return nullptr;
    return dynamic_cast<ThemeStyle*>(window->property(kStyleProperty).value<QObject*>());
}

QString WindowTheme::plainToolTip(const QString& text)
{
    // Qt shows a tool tip that looks like markup as markup; only such a text needs its characters escaped.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace orvane
