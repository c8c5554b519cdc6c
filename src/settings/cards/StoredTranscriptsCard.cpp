#include "settings/cards/StoredTranscriptsCard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/kit/ThemeStyle.h"
#include "settings/SettingsCards.h"
#include "settings/SettingsState.h"
#include "settings/cards/CardChoices.h"
#include "settings/cards/StoredTranscriptsCardReactions.h"
#include "settings/controls/MenuPicker.h"
#include "settings/controls/PathLabel.h"

namespace orvane {

StoredTranscriptsCard::StoredTranscriptsCard(Values values, QWidget* parent)
    : QWidget(parent), m_values(std::move(values))
{
    auto* column = SettingsCards::cardColumn(this);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_open = new QPushButton(QStringLiteral("Open Folder"), this);
    connect(m_open, &QPushButton::clicked, this, [] { StoredTranscriptsCardReactions::openHistoryFolder(); });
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

    ThemeStyle::setButtonLooks(this, ThemeStyle::ButtonLook::neonAccent);
}

CardContent StoredTranscriptsCard::content(SettingsState& state)
{
    auto* card = new StoredTranscriptsCard({state.retention.binding(), state.historyPath(),
                                            [&state] { state.historyAlert.set(HistoryAlert::confirmClear()); }});
    return {{card}, [card](const SettingsEvaluation&) { card->refresh(); }};
}

void StoredTranscriptsCard::reactions(SettingsState& state)
{
    state.retention.react(&StoredTranscriptsCardReactions::retentionChanged);
}

void StoredTranscriptsCard::refresh()
{
    m_retention->refresh();
}

} // namespace orvane
