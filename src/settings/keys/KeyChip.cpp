#include "settings/keys/KeyChip.h"

#include <QHBoxLayout>

#include "settings/controls/ChipLabel.h"

namespace orvane {

KeyChip::KeyChip(Binding<std::optional<KeyBinding>> binding, std::function<bool()> isSelected,
                 KeyCapture::Callback onCapture, QWidget* parent)
    : RecorderView(std::move(binding), std::move(onCapture), parent), m_isSelected(std::move(isSelected))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new ChipLabel(
        title(), std::nullopt, false, [this] { tap(); }, this);
    row->addWidget(m_label);
    refresh();
}

std::string KeyChip::title() const
{
    return m_capture.title("Press a key…", "Record…");
}

void KeyChip::tap()
{
    if (m_capture.capturing()) {
        m_capture.stop();
    } else if (!m_capture.binding().get()) {
        m_capture.start();
    } else {
        m_capture.clear();
        changed();
    }
}

void KeyChip::refresh()
{
    m_label->setTitle(title());
    m_label->setSelected((m_isSelected && m_isSelected()) || m_capture.capturing());
}

} // namespace orvane
