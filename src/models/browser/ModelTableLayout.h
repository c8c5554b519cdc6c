#pragma once

#include <array>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include "foundations/kit/KitStyle.h"
#include "models/browser/ModelTable.h"

namespace orvane {

// The geometry, fonts and colours that the browser's title row and rows share. Not part of the browser's
// interface (ModelTableView.h is); tests read the pieces' looks from the pieces' own headers.

namespace ModelTableLayout {

using Column = ModelTable::Column;

inline constexpr int inset = 4;      // a row's padding, and the title row's, so that titles sit over cells
inline constexpr int spacing = 6;    // between the model block, the cells and the trailing slot
inline constexpr int slotWidth = 92; // at the normal text size
inline constexpr int errorWidth = 170;

// How much wider the browser's text is at the text size now than at the normal size, where the columns'
// widths were chosen; never less than 1.
double growth();

// The width of a column that does not stretch (the status column is the trailing slot): its width at the
// normal text size, grown with the text so that what it shows fits at every size; 0 for model, which
// takes the rest.
int width(Column column);

// Where each column lies (left edge and width) in a row or title row of the given width.
struct Span {
    int left = 0;
    int width = 0;
    int right() const { return left + width; }
};
std::array<Span, 7> spans(int rowWidth);

// A font of the browser at a base size, scaled by Type::scale().
QFont systemFont(double base, QFont::Weight weight = QFont::Normal, double tracking = 0);
QFont monospacedFont(double base, QFont::Weight weight = QFont::Normal, double tracking = 0);

// The lines a text takes at a width, broken at word boundaries; a word wider than the width is broken
// anywhere, or, with `keepWords`, stands on a line of its own that is wider than the width.
QStringList wrap(const QString& text, const QFont& font, double width, bool keepWords = false);

// A UTF-8 text of the system as a Qt string.
QString qs(std::string_view text);

// The kit's white and whole-pixel rounding, under the names the browser's views use.
using KitStyle::ceiling;
using KitStyle::white;

} // namespace ModelTableLayout

} // namespace orvane
