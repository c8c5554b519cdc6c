#include "foundations/kit/Underlay.h"

#include <cmath>

#include <QAbstractScrollArea>
#include <QPainter>

#include "foundations/kit/AncestorWatch.h"

namespace orvane {

namespace {

bool isScrollViewport(const QWidget* widget)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

} // namespace

Underlay::Underlay(QWidget& target, double reach, std::function<void(QPainter&)> paint)
    : QWidget(target.parentWidget() ? target.parentWidget() : &target), m_target(&target), m_reach(std::ceil(reach)),
      m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The watch belongs to the target, so it stops with it.
    new AncestorWatch(target, [self = QPointer<Underlay>(this)] {
        if (self)
            self->place();
    });
    place();
}

QWidget* Underlay::host() const
{
    const int r = static_cast<int>(m_reach);
    for (QWidget* w = m_target->parentWidget(); w; w = w->parentWidget()) {
        const QRect grown = QRect(m_target->mapTo(w, QPoint(0, 0)), m_target->size()).adjusted(-r, -r, r, r);
        if (w->rect().contains(grown) || w->isWindow() || isScrollViewport(w))
            return w;
    }
    return nullptr;
}

void Underlay::place()
{
    // Moving and restacking this widget sends events to widgets of the watched chain's parents only, but
    // a layout reacting to them may move the target: one placement at a time.
    if (m_placing || !m_target)
        return;
    m_placing = true;
    QWidget* target = m_target;
    QWidget* where = host();
    if (!where) {
        hide();
        m_placing = false;
        return;
    }
    if (parentWidget() != where)
        setParent(where);
    QWidget* branch = target;
    while (branch->parentWidget() != where)
        branch = branch->parentWidget();
    stackUnder(branch);
    const int r = static_cast<int>(m_reach);
    setGeometry(QRect(target->mapTo(where, QPoint(0, 0)), target->size()).adjusted(-r, -r, r, r));
    setVisible(target->isVisibleTo(where) && !target->size().isEmpty());
    m_placing = false;
}

void Underlay::paintEvent(QPaintEvent*)
{
    if (!m_target || !m_paint)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(m_reach, m_reach);
    m_paint(painter);
}

} // namespace orvane
