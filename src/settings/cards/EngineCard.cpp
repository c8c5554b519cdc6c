#include "settings/cards/EngineCard.h"

#include <QVBoxLayout>

#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "foundations/kit/LabeledRow.h"
#include "foundations/kit/Note.h"
#include "models/browser/ModelTableView.h"
#include "settings/SettingsCards.h"
#include "settings/SettingsState.h"
#include "settings/cards/LanguagePicker.h"

namespace orvane {

EngineCard::EngineCard(Values values, const Browser& browser, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)),
      m_browser(browser, m_values.dictationEngine, &EngineCard::selected, this)
{
    auto* column = SettingsCards::cardColumn(this);

    if (m_browser.widget())
        column->addWidget(m_browser.widget());
    m_language = new LanguagePicker(m_values.language, m_values.autoLanguage);
    column->addWidget(new LabeledRow("Language", m_language, this));
    column->addWidget(new Note(note, Note::Tone::secondary, this));
}

CardContent EngineCard::content(SettingsState& state)
{
    auto* card = new EngineCard(
        {state.dictationEngine.binding(), state.language.binding(), state.autoLanguage.binding()},
        [](Binding<std::string> selected, std::function<void(const std::string&)> onSelect,
           QWidget* parent) -> QWidget* {
            return new ModelTableView(EngineRole::dictation, std::move(selected), std::move(onSelect), parent);
        });
    return {{card}, [card](const SettingsEvaluation&) { card->refresh(); }};
}

void EngineCard::reactions(SettingsState& state)
{
    // The chosen engine is stored by the browser's pick, not by a reaction.
    state.language.react([&state](const std::string& language) {
        Prefs::setLanguage(language);
        if (!state.autoLanguage())
            Prefs::setRecognitionLanguage(language);
        Log::write("language changed to " + language);
    });
    state.autoLanguage.react([&state](const bool& automatic) {
        Prefs::setRecognitionLanguage(automatic ? std::string() : state.language());
        Log::write(std::string("auto language ") + (automatic ? "true" : "false"));
    });
}

void EngineCard::selected(const std::string& id)
{
    Prefs::setDictationEngine(id);
    Prefs::setDictationEngineChosen(true);
    Log::write("dictation engine selected: " + id);
}

void EngineCard::refresh()
{
    m_browser.refresh();
    if (m_language->isVisible())
        m_language->refresh();
}

} // namespace orvane
