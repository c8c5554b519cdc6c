#include "settings/cards/HistoryCards.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "feedback/FeedbackWindowController.h"
#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/NeonButtonStyle.h"
#include "foundations/kit/QtColor.h"
#include "platform/Platform.h"
#include "settings/SettingsState.h"
#include "settings/cards/CardActions.h"
#include "settings/controls/MenuPicker.h"
#include "settings/controls/PathLabel.h"
#include "settings/controls/SymbolButton.h"

namespace orvane {

namespace {

void styleButtons(QWidget* root)
{
    NeonButtonStyle::accent()->apply(root);
}

} // namespace

StoredTranscriptsCard::StoredTranscriptsCard(Values values, QWidget* parent)
    : QWidget(parent), m_values(std::move(values))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_open = new QPushButton(QStringLiteral("Open Folder"), this);
    connect(m_open, &QPushButton::clicked, this, [] { CardActions::openHistoryFolder(); });
    row->addWidget(m_open);
    m_clear = new QPushButton(QStringLiteral("Clear History"), this);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (m_values.clearHistory)
            m_values.clearHistory();
    });
    row->addWidget(m_clear);
    row->addStretch(1);
    std::vector<MenuPicker::Choice> choices;
    for (std::int64_t days : CardChoices::retentionDays)
        choices.push_back({CardChoices::retentionTitle(days), days});
    m_retention = new MenuPicker(std::move(choices), &CardChoices::retentionTitle, m_values.retention,
                                 TextScale{}.size(150), this);
    row->addWidget(m_retention);
    column->addLayout(row);

    // The desktop's tertiary text: white at a quarter.
    m_path = new PathLabel(m_values.historyPath, 10.5, QColor::fromRgbF(1, 1, 1, 0.26f),
                           PathLabel::Selection::selectable, this);
    column->addWidget(m_path);

    styleButtons(this);
}

CardContent StoredTranscriptsCard::content(SettingsState& state)
{
    auto* card = new StoredTranscriptsCard({state.retention.binding(), state.historyPath(),
                                            [&state] { state.historyAlert.set(HistoryAlert::confirmClear()); }});
    return {{card}, [card](const SettingsEvaluation&) { card->refresh(); }};
}

void StoredTranscriptsCard::reactions(SettingsState& state)
{
    state.retention.react(&CardActions::retentionChanged);
}

void StoredTranscriptsCard::refresh()
{
    m_retention->refresh();
}

DiagnosticsCard::DiagnosticsCard(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_open = new QPushButton(QStringLiteral("Open Log"), this);
    connect(m_open, &QPushButton::clicked, this, [] { CardActions::openLog(); });
    row->addWidget(m_open);
    // The desktop's secondary text: white at a little over half.
    row->addWidget(new KitLabel(
        QStringLiteral("Attached to feedback if you leave that box ticked."),
        {11, QFont::Normal, KitLabel::Design::system, 0}, [] { return QColor::fromRgbF(1, 1, 1, 0.55f); }, this));
    row->addStretch(1);
    styleButtons(this);
}

CardContent DiagnosticsCard::content(SettingsState&)
{
    return {{new DiagnosticsCard}, nullptr};
}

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
        [] { return toQColor(Neon::muted(), 0.7); }, this);
    row->addWidget(m_version);
    styleButtons(this);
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
