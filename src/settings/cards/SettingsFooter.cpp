#include "settings/cards/SettingsFooter.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "feedback/FeedbackWindowController.h"
#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "platform/Platform.h"
#include "settings/controls/SymbolButton.h"

namespace orvane {

SettingsFooter::SettingsFooter(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_feedback = new SymbolButton("bubble.left.and.text.bubble.right", QStringLiteral("Send Feedback"), this);
    connect(m_feedback, &QPushButton::clicked, this, [] { FeedbackWindowController::show(std::nullopt); });
    row->addWidget(m_feedback);
    row->addStretch(1);
    m_version = new KitLabel(
        QString::fromStdString(versionText()), {9.5, QFont::Medium, KitLabel::Design::monospaced, 1.1},
        [](Palette theme) { return toQColor(Neon::muted(theme), 0.7); }, this);
    row->addWidget(m_version);
    ThemeStyle::setButtonLooks(this, ThemeStyle::ButtonLook::neonAccent);
}

CardContent SettingsFooter::content(SettingsState&)
{
    return {{new SettingsFooter}, nullptr};
}

std::string SettingsFooter::versionText()
{
    return "ORVANE // " + platform::workspace().shortVersion();
}

} // namespace orvane
