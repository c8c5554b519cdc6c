#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "dictation/Dictionary.h"
#include "foundations/kit/Binding.h"
#include "settings/SettingsCards.h"

class QPushButton;

namespace orvane {

class DictionaryEditor;
class Note;

// The body of the "WORDS IT KEEPS GETTING WRONG" card (id "dictionary"): the rule editor over the
// window's rules, an orange note while a change could not be written, and a note on the file. The
// editor's changes go to the rules file at once, read again before each change so that an edit made by
// hand is kept; a file that does not read as a list of rules is never written, and the orange note says
// why (also when the card is made). Main thread.
class DictionaryCard : public QWidget {
public:
    explicit DictionaryCard(Binding<std::vector<DictionaryRule>> rules, QWidget* parent = nullptr);

    static CardContent content(SettingsState& state);

    // Shows the bound rules again when they changed.
    void refresh();

    DictionaryEditor* editor() const { return m_editor; }
    // The orange note: why the last change was not written (hidden when it was).
    Note* problemNote() const { return m_problem; }

private:
    void showProblem(const std::optional<std::string>& problem);

    Binding<std::vector<DictionaryRule>> m_rules;
    DictionaryEditor* m_editor = nullptr;
    Note* m_problem = nullptr;
};

} // namespace orvane
