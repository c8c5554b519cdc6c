#include "settings/cards/PermissionCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/kit/KitLabel.h"
#include "foundations/kit/Note.h"
#include "platform/Text.h"
#include "settings/SettingsState.h"
#include "settings/cards/PermissionSymbols.h"

namespace orvane {

namespace {

constexpr int kSpacing = 8;
constexpr int kSymbolFrame = 16;

// The state's symbol, centred in a frame 16 points wide.
class StateSymbol final : public QWidget {
public:
    StateSymbol(std::function<PermissionState()> state, QWidget* parent) : QWidget(parent), m_state(std::move(state))
    {
        setFixedWidth(kSymbolFrame);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {kSymbolFrame, m_scale.size(12)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const PermissionState state = m_state();
        painter.translate(width() / 2.0, height() / 2.0);
        painter.fillPath(PermissionSymbols::path(PermissionRow::symbol(state), m_scale.size(12)),
                         PermissionRow::color(state));
    }

private:
    std::function<PermissionState()> m_state;
    TextScale m_scale;
};

} // namespace

PermissionRow::PermissionRow(PermissionPane pane, std::function<PermissionState()> state, QWidget* parent)
    : QWidget(parent), m_pane(pane), m_state(std::move(state))
{
    setObjectName(QStringLiteral("permissionRow.%1").arg(QString::fromUtf8(caseName(pane).data())));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(kSpacing);
    column->addLayout(row);

    m_symbol = new StateSymbol([this] { return m_shown; }, this);
    row->addWidget(m_symbol);
    auto* title = new KitLabel(
        QString::fromUtf8(PermissionStates::title(pane).data()), {12.5}, [] { return KitStyle::white93(0.9); }, this);
    row->addWidget(title);
    row->addStretch(1);
    m_word = new KitLabel(
        {}, {9.5, QFont::DemiBold, KitLabel::Design::monospaced, 0.8}, [this] { return color(m_shown); }, this);
    m_word->setObjectName(QStringLiteral("stateWord"));
    row->addWidget(m_word);
    m_grant = new QPushButton(QStringLiteral("Grant"), this);
    m_grant->setObjectName(QStringLiteral("grant"));
    m_grant->setToolTip(QString::fromUtf8(PermissionStates::hint(pane).data()));
    row->addWidget(m_grant);
    QObject::connect(m_grant, &QPushButton::clicked, this, [pane] { PermissionStates::grant(pane); });

    // Under the title, past the symbol's frame.
    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(0);
    hintRow->addSpacing(kSymbolFrame + kSpacing);
    m_hint = new Note(std::string(PermissionStates::hint(pane)), Note::Tone::secondary, this);
    m_hint->setObjectName(QStringLiteral("hint"));
    hintRow->addWidget(m_hint, 1);
    column->addLayout(hintRow);
    refresh();
}

void PermissionRow::refresh()
{
    m_shown = m_state();
    m_word->setText(QString::fromStdString(platform::Text::upper(PermissionStates::word(m_shown))));
    m_hint->setVisible(m_shown != PermissionState::granted);
    m_symbol->update();
    m_word->update();
}

const char* PermissionRow::symbol(PermissionState state)
{
    constexpr const char* symbols[] = {"checkmark.circle.fill", "xmark.circle.fill", "circle.dashed",
                                       "exclamationmark.triangle.fill", "questionmark.circle"};
    return symbols[static_cast<int>(state)];
}

QColor PermissionRow::color(PermissionState state)
{
    switch (state) {
    case PermissionState::granted:
        return QColor(48, 209, 88); // the system's green
    case PermissionState::denied:
        return QColor(255, 69, 58); // red
    case PermissionState::restricted:
        return QColor(255, 159, 10); // orange
    case PermissionState::notDetermined:
    case PermissionState::unknown:
        break;
    }
    return QColor(235, 235, 245, 153); // the secondary text colour
}

CardContent PermissionCard::content(SettingsState& state)
{
    std::vector<PermissionRow*> rows = {
        new PermissionRow(PermissionPane::microphone, [&state] { return state.microphone(); }),
        new PermissionRow(PermissionPane::speechRecognition, [&state] { return state.speechRecognition(); }),
        new PermissionRow(PermissionPane::accessibility, [&state] { return state.accessibility(); }),
    };
    auto* footer = new QWidget;
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kSpacing);
    line->addWidget(new Note("Needed once. If a row stays off after you granted it, reset and grant again.",
                             Note::Tone::secondary, footer),
                    1);
    auto* reset = new QPushButton(QStringLiteral("Reset && Ask Again"), footer);
    reset->setObjectName(QStringLiteral("resetPermissions"));
    line->addWidget(reset, 0, Qt::AlignVCenter);
    QObject::connect(reset, &QPushButton::clicked, reset, [] { PermissionStates::resetAndAskAgain(); });

    CardContent content;
    content.views = {rows[0], rows[1], rows[2], footer};
    content.evaluate = [rows](const SettingsEvaluation&) {
        for (PermissionRow* row : rows)
            row->refresh();
    };
    return content;
}

} // namespace orvane
