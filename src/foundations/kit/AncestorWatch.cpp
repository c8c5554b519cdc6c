#include "foundations/kit/AncestorWatch.h"

#include <QEvent>

namespace orvane {

AncestorWatch::AncestorWatch(QWidget& widget, std::function<void()> changed)
    : QObject(&widget), m_widget(widget), m_changed(std::move(changed))
{
    watchChain();
}

void AncestorWatch::watchChain()
{
    for (const QPointer<QWidget>& watched : m_chain)
        if (watched)
            watched->removeEventFilter(this);
    m_chain.clear();
    for (QWidget* w = &m_widget; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_chain.emplace_back(w);
    }
}

bool AncestorWatch::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchChain();
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        if (m_changed)
            m_changed();
        break;
    default:
        break;
    }
    return false;
}

} // namespace orvane
