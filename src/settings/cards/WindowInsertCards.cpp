#include "settings/cards/WindowInsertCards.h"

#include <QVBoxLayout>

#include "foundations/kit/LabeledRow.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/PickRow.h"
#include "settings/SettingsState.h"
#include "settings/cards/CardActions.h"
#include "settings/controls/CheckSwitch.h"
#include "settings/controls/MenuPicker.h"

namespace orvane {

namespace {

QVBoxLayout* cardColumn(QWidget* body)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    return column;
}

} // namespace

WindowCard::WindowCard(Binding<WindowTextSize> textSize, QWidget* parent) : QWidget(parent)
{
    auto* column = cardColumn(this);
    m_sizes = PickRow::make<WindowTextSize>(
        "TEXT SIZE", CardChoices::cases<WindowTextSize>(),
        [](const WindowTextSize& size) { return std::string(SettingsCards::textSizeName(size)); }, std::move(textSize),
        nullptr, this);
    column->addWidget(m_sizes);
    column->addWidget(new Note("Everything in this window scales. The dictation pill keeps its own size.",
                               Note::Tone::secondary, this));
}

CardContent WindowCard::content(SettingsState& state)
{
    // A new size builds the window's column anew, this card with it.
    return {{new WindowCard(state.textSize.binding())}, nullptr};
}

void WindowCard::reactions(SettingsState& state)
{
    state.textSize.react(&CardActions::textSizeChanged);
}

InsertCard::InsertCard(Binding<InsertMode> insertMode, Binding<bool> restoreClipboard, QWidget* parent)
    : QWidget(parent)
{
    auto* column = cardColumn(this);
    std::vector<MenuPicker::Choice> choices;
    for (InsertMode mode : CardChoices::cases<InsertMode>())
        choices.push_back({std::string(SettingsCards::insertModeName(mode)), static_cast<std::int64_t>(mode)});
    m_modes =
        new MenuPicker(std::move(choices), nullptr,
                       {[insertMode] { return static_cast<std::int64_t>(insertMode.get()); },
                        [insertMode](const std::int64_t& mode) { insertMode.set(static_cast<InsertMode>(mode)); }},
                       TextScale{}.size(268), this);
    column->addWidget(new LabeledRow("Insert", m_modes, this));
    m_restore = new CheckSwitch("Put my clipboard back afterwards", std::move(restoreClipboard), this);
    column->addWidget(m_restore, 0, Qt::AlignLeft);
}

CardContent InsertCard::content(SettingsState& state)
{
    auto* card = new InsertCard(state.insertMode.binding(), state.restoreClipboard.binding());
    return {{card}, [card](const SettingsEvaluation&) { card->refresh(); }};
}

void InsertCard::reactions(SettingsState& state)
{
    state.insertMode.react(&CardActions::insertModeChanged);
    state.restoreClipboard.react(&CardActions::restoreClipboardChanged);
}

void InsertCard::refresh()
{
    m_modes->refresh();
    m_restore->refresh();
}

} // namespace orvane
