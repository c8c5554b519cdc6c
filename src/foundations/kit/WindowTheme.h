#pragma once

#include <QPalette>
#include <QString>

#include "foundations/Neon.h"

class QWidget;

namespace orvane {

class ThemeStyle;

// The one look of a window of Orvane (the settings window, the feedback form): its palette, built from
// the theme, and its style (ThemeStyle). Every widget of a themed window takes both, and so do the
// windows it opens (menus, pop-up lists, context menus) and the tool tips, as they are made. Main thread.
namespace WindowTheme {

// The palette of a window in a theme: the dark surface (Neon::mid) for the window, buttons and tool
// tips, a darker one for fields and lists, text in white 0.93, selections in the accent, secondary and
// placeholder text in the muted colour; disabled text dimmed.
QPalette palette(Palette theme);
inline QPalette palette()
{
    return palette(Neon::palette());
}

// Gives `window` (a top-level widget) the palette of the current theme and its own ThemeStyle, and the
// tool tips that palette, and keeps that theme as the window's (themeOf). Call again after a change of
// theme: the window's widgets that take the window's palette get a QEvent::PaletteChange, and the whole
// window is repainted.
void apply(QWidget* window);

// The theme `widget` paints in: the one its themed window (or the window that opened it, for a menu or
// a pop-up list) was last given by apply(), else the current one (Neon::palette). A window's widgets
// read their colours through it at every paint, so a window keeps showing the theme it was built in
// until it is given the next one: a picture of it taken in between shows the old theme.
Palette themeOf(const QWidget* widget);

// The style `window` got from apply(), or none.
ThemeStyle* styleOf(const QWidget* window);

// A tool tip that shows `text` as it stands, characters such as "<" included, never as markup: for
// every text that comes from outside (a server's error, a file path, a catalogue's note). A text Qt would
// show as it stands anyway is returned unchanged.
QString plainToolTip(const QString& text);

} // namespace WindowTheme

} // namespace orvane
