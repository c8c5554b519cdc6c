#include "settings/cards/DiagnosticsCard.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "foundations/kit/KitLabel.h"
#include "foundations/kit/ThemeStyle.h"
#include "settings/cards/DiagnosticsCardReactions.h"

namespace orvane {

DiagnosticsCard::DiagnosticsCard(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_open = new QPushButton(QStringLiteral("Open Log"), this);
    connect(m_open, &QPushButton::clicked, this, [] { DiagnosticsCardReactions::openLog(); });
    row->addWidget(m_open);
    // The desktop's secondary text: white at a little over half.
    row->addWidget(new KitLabel(
        QStringLiteral("Attached to feedback if you leave that box ticked."),
        {11, QFont::Normal, KitLabel::Design::system, 0}, [] { return QColor::fromRgbF(1, 1, 1, 0.55f); }, this));
    row->addStretch(1);
    ThemeStyle::setButtonLooks(this, ThemeStyle::ButtonLook::neonAccent);
}

CardContent DiagnosticsCard::content(SettingsState&)
{
    return {{new DiagnosticsCard}, nullptr};
}

} // namespace orvane
