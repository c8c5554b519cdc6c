#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace orvane {

// Where a form window goes on the screen: inside the work area of its screen (the screen less its panels
// and docks), frame and title bar included. Main thread.
namespace WindowPlacement {

// The frame reckoned with until the window manager has framed a window and its frame is known: a title
// bar of 32 points and borders of 4.
inline constexpr QMargins assumedFrame{4, 32, 4, 4};

// The window's own rectangle (without its frame) for a window that wants `wanted` and may not be smaller
// than `minimum`, framed by `frame`, on the work area `available`: the wanted size where the framed
// window fits, bounded to the work area where it does not (the minimum gives way to the work area), and
// the frame centred in the work area; a frame larger than the work area keeps its top left corner, and so
// its title bar, inside it.
QRect placed(const QRect& available, const QMargins& frame, const QSize& wanted, const QSize& minimum);

// Sizes and places a top-level window not yet shown by placed() on the work area of the primary screen,
// lowering its minimum size where the work area is smaller. Once the window is on screen and its frame is
// known, it is placed again with that frame, once, if the frame then reaches outside the work area; a
// window the user moves later is left where it is.
void fit(QWidget* window, const QSize& wanted);

} // namespace WindowPlacement

} // namespace orvane
