#pragma once

#include <optional>

#include <QColor>
#include <QEasingCurve>
#include <QFont>

class QWidget;

namespace orvane {

// The text scale a kit view sizes its text with: a fixed factor given by its host (the feedback form
// passes 1.0), or else the windows' Type::scale(), read at every call so a change shows at the next
// layout and paint.
struct TextScale {
    std::optional<double> fixed;

    double factor() const;
    // The pixel size of a base size: KitStyle::textSize(base, factor()).
    int size(double base) const;
};

// What the kit's views share: fonts, the white of their text, colour blending and animation curves.
// Main thread (fonts and colours belong to the GUI application).
namespace KitStyle {

// base x factor rounded to the nearest whole pixel, halves away from zero (10.5 at 1.0 gives 11; 10 at
// 1.18 gives 12); at least 1.
int textSize(double base, double factor);

// The system font (DejaVu Sans; also standing in for the rounded design, which no installed font has)
// and its monospaced design (DejaVu Sans Mono), at a pixel size, with a letter tracking in pixels added
// after every character.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal, double tracking = 0);
QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal, double tracking = 0);

// The sRGB grey of white level 0.93 that selected and primary text is drawn in.
QColor white93(double opacity = 1.0);
// White at an opacity.
QColor white(double opacity);

// The whole pixels that hold a length (a hair above a whole number still counts as that number).
int ceiling(double value);

// a + t (b - a), component by component, opacity included; t is clamped to 0...1.
QColor mix(const QColor& a, const QColor& b, double t);

// The animation curves of the kit: ease-in-out (cards) and ease-out (chips), as cubic Bezier curves
// (0.42, 0, 0.58, 1) and (0, 0, 0.58, 1).
QEasingCurve easeInOut();
QEasingCurve easeOut();

// Makes every widget under `root` (root included) lay out and paint again, so that a change of theme or
// text scale shows: hosts call it after the settings window changes either.
void refresh(QWidget* root);

} // namespace KitStyle

} // namespace orvane
