#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

namespace orvane {

// What a view draws beyond its own rectangle (glows, a card's corner tick), painted beneath it. Qt clips
// a widget's painting to its rectangle and to its parents'; an Underlay is a transparent widget that takes
// no input, placed in the nearest ancestor of the target whose rectangle holds the target's rectangle
// grown by `reach` on every side (a scroll area's viewport or the window when none does), stacked just
// below the target's branch there, and kept over the target as it or any widget above it moves, resizes,
// shows or hides. It is visible exactly while the target is.
//
// The target's owner makes it and deletes it with the target; `paint` draws in the target's coordinates
// (the target's rectangle at the origin) and must not draw beyond `reach`. Main thread.
class Underlay : public QWidget {
public:
    Underlay(QWidget& target, double reach, std::function<void(QPainter&)> paint);

    double reach() const { return m_reach; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* host() const;
    void place();

    QPointer<QWidget> m_target;
    double m_reach;
    std::function<void(QPainter&)> m_paint;
    bool m_placing = false;
};

} // namespace orvane
