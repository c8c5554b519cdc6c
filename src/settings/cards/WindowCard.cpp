#include "settings/cards/WindowCard.h"

#include <QVBoxLayout>

#include "foundations/kit/Note.h"
#include "foundations/kit/PickRow.h"
#include "settings/SettingsState.h"
#include "settings/cards/CardChoices.h"
#include "settings/cards/WindowCardReactions.h"

namespace orvane {

namespace {
using SettingsCards::cardColumn;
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
    state.textSize.react(&WindowCardReactions::textSizeChanged);
}

} // namespace orvane
