#include "settings/WindowInsertCards.h"

#include "foundations/kit/LabeledRow.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/PickRow.h"
#include "platform/Text.h"
#include "settings/CardActions.h"
#include "settings/SettingsControls.h"

namespace orvane {

WindowCard::WindowCard(Binding<WindowTextSize> textSize, QWidget* parent)
    : CyberCard("display", "WINDOW", summaryOf(textSize.get()), {}, parent), m_textSize(textSize)
{
    m_sizes = PickRow::make<WindowTextSize>("TEXT SIZE", CardChoices::cases<WindowTextSize>(),
                                            [](const WindowTextSize& size) { return CardChoices::title(size); },
                                            {[this] { return m_textSize.get(); },
                                             [this](const WindowTextSize& size) {
                                                 m_textSize.set(size);
                                                 refresh();
                                             }});
    addContent(m_sizes);
    addContent(
        new Note("Everything in this window scales. The dictation pill keeps its own size.", Note::Tone::secondary));
}

std::string WindowCard::summaryOf(WindowTextSize size)
{
    return platform::Text::upper(CardChoices::title(size));
}

void WindowCard::refresh()
{
    setSummary(summaryOf(m_textSize.get()));
    m_sizes->picker()->refresh();
}

InsertCard::InsertCard(Binding<InsertMode> insertMode, Binding<bool> restoreClipboard, QWidget* parent)
    : CyberCard("insert", "WHEN TRANSCRIPTION FINISHES", summaryOf(insertMode.get()), {}, parent),
      m_insertMode(insertMode)
{
    std::vector<MenuPicker::Choice> choices;
    for (InsertMode mode : CardChoices::cases<InsertMode>())
        choices.push_back({CardChoices::title(mode), static_cast<std::int64_t>(mode)});
    m_modes = new MenuPicker(std::move(choices), nullptr,
                             {[this] { return static_cast<std::int64_t>(m_insertMode.get()); },
                              [this](const std::int64_t& mode) {
                                  m_insertMode.set(static_cast<InsertMode>(mode));
                                  refresh();
                              }},
                             268);
    addContent(new LabeledRow("Insert", m_modes));
    m_restore = new CheckSwitch("Put my clipboard back afterwards", restoreClipboard);
    addContent(m_restore);
}

std::string InsertCard::summaryOf(InsertMode mode)
{
    return platform::Text::upper(CardChoices::title(mode));
}

void InsertCard::refresh()
{
    setSummary(summaryOf(m_insertMode.get()));
    m_modes->refresh();
    m_restore->refresh();
}

} // namespace orvane
