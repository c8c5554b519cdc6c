#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

#include "foundations/Neon.h"
#include "foundations/kit/ChipPicker.h"

namespace orvane::test {

// What the screenshot tests look for in a picture of a window made with QWidget::render: the picture is
// of `root` at the picture's pixel ratio, and the widgets asked about lie inside `root`.

// The theme's accent, as the views draw it.
inline QColor accentColor()
{
    const Color accent = Neon::accent();
    return QColor::fromRgbF(static_cast<float>(accent.red), static_cast<float>(accent.green),
                            static_cast<float>(accent.blue));
}

// The colour of the picture at a point of `widget`, in the widget's own coordinates.
inline QColor pixelOf(const QImage& picture, const QWidget& root, const QWidget& widget, QPointF point)
{
    const QPointF at = widget.mapTo(&root, point) * picture.devicePixelRatio();
    return picture.pixelColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
}

// Whether two colours agree within `tolerance` in each 8-bit channel.
inline bool sameColor(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The pixels of an area of the widget that show the accent: its hue (within 8 degrees), clearly coloured and
// clearly lit, as a fill, border, glow or text in the accent over the dark window is; the window's own
// dark colours and the muted greys are not.
// `area` is in the widget's coordinates; by default its whole rectangle.
inline int accentPixels(const QImage& picture, const QWidget& root, const QWidget& widget, QRect area = QRect())
{
    if (area.isNull())
        area = widget.rect();
    const int accentHue = accentColor().hsvHue();
    const double ratio = picture.devicePixelRatio();
    const QRectF scaled(widget.mapTo(&root, QPointF(area.topLeft())) * ratio, QSizeF(area.size()) * ratio);
    const QRect pixels = scaled.toAlignedRect().intersected(picture.rect());
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor color = picture.pixelColor(x, y).toHsv();
            const int difference = std::abs(color.hsvHue() - accentHue);
            if (color.hsvHue() >= 0 && std::min(difference, 360 - difference) <= 8 && color.saturationF() >= 0.3 &&
                color.valueF() >= 0.4)
                ++count;
        }
    }
    return count;
}

// The chip pickers of `root` that show a selection among two or more chips. With `wholeOnly`, only those
// wholly in view (the root's picture of a scrolled window holds only what is scrolled into view).
inline std::vector<ChipPicker*> shownSelections(const QWidget& root, bool wholeOnly)
{
    std::vector<ChipPicker*> shown;
    // The views declare no Q_OBJECT, so findChildren<ChipPicker*> would take every widget for one.
    for (QWidget* child : root.findChildren<QWidget*>())
        if (auto* picker = dynamic_cast<ChipPicker*>(child);
            picker && picker->isVisibleTo(&root) && picker->selectedIndex() >= 0 && picker->count() >= 2 &&
            (!wholeOnly || picker->visibleRegion().boundingRect() == picker->rect()))
            shown.push_back(picker);
    return shown;
}

// Whether each of these pickers draws its selection: its selected chip shows clearly more of the accent
// than each of its other chips. `what` names the picture in a failure.
inline ::testing::AssertionResult selectionsShowTheAccent(const QImage& picture, const QWidget& root,
                                                          const std::vector<ChipPicker*>& pickers,
                                                          const std::string& what)
{
    if (pickers.empty())
        return ::testing::AssertionFailure() << what << ": no chip picker with a selection is shown";
    for (ChipPicker* picker : pickers) {
        const int selected = picker->selectedIndex();
        const int marked = accentPixels(picture, root, *picker->chip(selected));
        for (int i = 0; i < picker->count(); ++i) {
            if (i == selected)
                continue;
            const int other = accentPixels(picture, root, *picker->chip(i));
            if (marked < other + 20)
                return ::testing::AssertionFailure()
                       << what << ": the selected chip " << selected << " of '" << picker->objectName().toStdString()
                       << "' shows " << marked << " accent pixels, chip " << i << " " << other;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace orvane::test
