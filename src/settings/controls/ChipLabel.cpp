#include "settings/controls/ChipLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>

#include "foundations/kit/ChipPicker.h"

namespace orvane {

ChipLabel::ChipLabel(std::string title, std::optional<std::string> symbol, bool isSelected,
                     std::function<void()> tapped, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_symbol(std::move(symbol)), m_selected(isSelected),
      m_tapped(std::move(tapped))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    build();
}

bool ChipLabel::hovered() const
{
    return m_picker->hoveredIndex().has_value();
}

QAbstractButton* ChipLabel::button() const
{
    return m_picker->chip(0);
}

void ChipLabel::setTitle(std::string title)
{
    if (title == m_title)
        return;
    m_title = std::move(title);
    // A hidden chip (its card collapsing, its window going) takes the title when it is shown again.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    rebuild();
}

void ChipLabel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
}

void ChipLabel::rebuild()
{
    m_stale = false;
    // The picker's chips are fixed at its creation: a new title is a new picker. The old one may be in the
    // middle of its tap, so it goes in a later turn.
    m_picker->hide();
    layout()->removeWidget(m_picker);
    m_picker->deleteLater();
    build();
}

void ChipLabel::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_picker->refresh();
}

void ChipLabel::build()
{
    m_picker = new ChipPicker({{m_title, m_symbol}},
                              {[this] { return m_selected ? 0 : -1; },
                               [this](int) {
                                   if (m_tapped)
                                       m_tapped();
                               }},
                              this);
    layout()->addWidget(m_picker);
    m_picker->setVisible(true);
}

} // namespace orvane
