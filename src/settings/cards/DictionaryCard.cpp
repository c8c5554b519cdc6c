#include "settings/cards/DictionaryCard.h"

#include <QVBoxLayout>

#include "foundations/kit/Note.h"
#include "settings/SettingsCards.h"
#include "settings/SettingsState.h"
#include "settings/cards/DictionaryEditing.h"
#include "settings/cards/DictionaryEditor.h"

namespace orvane {

namespace {

constexpr const char* kDictionaryNote =
    "Every rule is a phrase the recognizer returns and the text you wanted instead. The file underneath stays "
    "editable for bulk imports; changes here are written to it immediately.";

} // namespace

DictionaryCard::DictionaryCard(Binding<std::vector<DictionaryRule>> rules, QWidget* parent)
    : QWidget(parent), m_rules(std::move(rules))
{
    auto* column = SettingsCards::cardColumn(this);

    const auto edited = [this](const DictionaryEditing::Outcome& outcome) {
        m_rules.set(outcome.rules);
        refresh();
        showProblem(outcome.problem);
        return !outcome.problem;
    };
    m_editor =
        new DictionaryEditor(m_rules,
                             {[edited](const DictionaryRule& rule) { return edited(DictionaryEditing::add(rule)); },
                              [edited](const DictionaryRule& rule) { edited(DictionaryEditing::remove(rule)); }},
                             this);
    column->addWidget(m_editor);
    m_problem = new Note({}, Note::Tone::orange, this);
    column->addWidget(m_problem);
    column->addWidget(new Note(kDictionaryNote, Note::Tone::secondary, this));

    // Opening writes nothing, but a file the editor must not replace is said at once.
    showProblem(DictionaryEditing::current().problem);
}

CardContent DictionaryCard::content(SettingsState& state)
{
    auto* card = new DictionaryCard(state.rules.binding());
    return {{card}, [card](const SettingsEvaluation&) { card->refresh(); }};
}

void DictionaryCard::refresh()
{
    m_editor->refresh();
}

void DictionaryCard::showProblem(const std::optional<std::string>& problem)
{
    m_problem->setText(QString::fromStdString(problem.value_or("")));
    m_problem->setVisible(problem.has_value());
}

} // namespace orvane
