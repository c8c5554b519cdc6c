#include "foundations/kit/LabeledRow.h"

#include <QHBoxLayout>

#include "foundations/kit/KitLabel.h"

namespace orvane {

LabeledRow::LabeledRow(std::string title, QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    m_title = new KitLabel(
        QString::fromStdString(title), {12.5, QFont::Normal, KitLabel::Design::system, 0},
        [] { return KitStyle::white93(0.9); }, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // 8 points on each side of a flexible space of at least 8 (a box layout adds no spacing next to a
    // spacer, so the gaps are spacers of their own).
    row->setSpacing(0);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    row->addSpacing(8);
    if (m_content)
        row->addWidget(m_content, 0, Qt::AlignVCenter);
}

void LabeledRow::setTextScale(std::optional<double> fixed)
{
    m_title->setTextScale(fixed);
}

} // namespace orvane
