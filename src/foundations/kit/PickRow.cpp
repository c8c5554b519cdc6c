#include "foundations/kit/PickRow.h"

#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"

namespace orvane {

PickRow::PickRow(std::string label, QWidget* parent) : QWidget(parent)
{
    m_caption = new KitLabel(
        QString::fromStdString(label), {10, QFont::Medium, KitLabel::Design::monospaced, 0.6},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(m_caption, 0, Qt::AlignLeft);
}

PickRow::PickRow(std::string label, std::vector<ChipPicker::Item> items, ChipPicker::IndexBinding selection,
                 QWidget* parent)
    : PickRow(std::move(label), parent)
{
    setPicker(new ChipPicker(std::move(items), std::move(selection), this));
}

void PickRow::setPicker(ChipPicker* picker)
{
    m_picker = picker;
    layout()->addWidget(picker);
    static_cast<QVBoxLayout*>(layout())->setAlignment(picker, Qt::AlignLeft);
}

void PickRow::setTextScale(std::optional<double> fixed)
{
    m_caption->setTextScale(fixed);
    m_picker->setTextScale(fixed);
}

QFont PickRow::captionFont() const
{
    return m_caption->textFont();
}

} // namespace orvane
