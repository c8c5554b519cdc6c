#include "settings/keys/RecorderView.h"

namespace orvane {

RecorderView::RecorderView(Binding<std::optional<KeyBinding>> binding, KeyCapture::Callback onCapture, QWidget* parent)
    : QWidget(parent), m_capture(std::move(binding), std::move(onCapture), [this] { changed(); })
{}

void RecorderView::changed()
{
    refresh();
    if (m_onChange)
        m_onChange();
}

void RecorderView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_capture.capturing()) {
        m_capture.abandon();
        m_stale = true;
    }
}

void RecorderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale) {
        m_stale = false;
        refresh();
    }
}

} // namespace orvane
