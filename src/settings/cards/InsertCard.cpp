#include "settings/cards/InsertCard.h"

#include <QVBoxLayout>

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/LabeledRow.h"
#include "settings/SettingsState.h"
#include "settings/cards/CardChoices.h"
#include "settings/cards/InsertCardReactions.h"
#include "settings/controls/CheckSwitch.h"
#include "settings/controls/MenuPicker.h"

namespace orvane {

namespace {
using SettingsCards::cardColumn;
} // namespace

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
    state.insertMode.react(&InsertCardReactions::insertModeChanged);
    state.restoreClipboard.react(&InsertCardReactions::restoreClipboardChanged);
}

void InsertCard::refresh()
{
    m_modes->refresh();
    m_restore->refresh();
}

} // namespace orvane
