#include "foundations/kit/WindowPlacement.h"

#include <algorithm>
#include <optional>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace orvane {

namespace {

QMargins frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry(), inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

std::optional<QRect> workArea()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

void apply(QWidget* window, const QRect& available, const QMargins& frame, const QSize& wanted)
{
    const QSize room = available.size().shrunkBy(frame);
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    const QRect inner = WindowPlacement::placed(available, frame, wanted, window->minimumSize());
    window->resize(inner.size());
    // A top-level window's position is that of its frame.
    window->move(inner.topLeft() - QPoint(frame.left(), frame.top()));
}

// Places the window once more when the window manager has framed it and the frame lies outside the work
// area; then it leaves.
class FramedCheck final : public QObject {
public:
    FramedCheck(QWidget* window, QSize wanted) : QObject(window), m_window(window), m_wanted(wanted)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched != m_window || (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show))
            return false;
        QWidget* window = m_window;
        if (!window->isVisible())
            return false;
        const QMargins frame = frameOf(window);
        if (frame.isNull())
            return false; // not framed yet
        const auto available = workArea();
        window->removeEventFilter(this);
        deleteLater();
        if (available && !available->contains(window->frameGeometry()))
            apply(window, *available, frame, m_wanted);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QSize m_wanted;
};

} // namespace

QRect WindowPlacement::placed(const QRect& available, const QMargins& frame, const QSize& wanted, const QSize& minimum)
{
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize size = wanted.expandedTo(minimum).boundedTo(room);
    const QSize framed = size.grownBy(frame);
    const int left = available.left() + std::max(0, (available.width() - framed.width()) / 2);
    const int top = available.top() + std::max(0, (available.height() - framed.height()) / 2);
    return {QPoint(left + frame.left(), top + frame.top()), size};
}

void WindowPlacement::fit(QWidget* window, const QSize& wanted)
{
    if (!window)
        return;
    const auto available = workArea();
    if (!available) {
        window->resize(wanted);
        return;
    }
    const QMargins known = frameOf(window);
    apply(window, *available, known.isNull() ? assumedFrame : known, wanted);
    new FramedCheck(window, wanted);
}

} // namespace orvane
