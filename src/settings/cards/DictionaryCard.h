#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "dictation/Dictionary.h"
#include "foundations/kit/Binding.h"
#include "settings/SettingsCards.h"

class QPushButton;

namespace orvane {

class KitLabel;
class Note;
class TextField;

// The rule editor: one row per rule (what the recogniser hears, an arrow, what is written instead, and
// REMOVE), then the row that adds a rule from two fields. It shows the bound list; what a press does with
// the file is its owner's. The rules' rows scroll once there are more than about ten; only the rows the
// list shows are made, and one beyond each edge, so that Tab reaches the next one. A REMOVE acts on the
// rule its row shows; the second press of a double click does nothing. Main thread.
class DictionaryEditor : public QWidget {
public:
    struct Actions {
        // ADD with a rule made from the fields; true when it was saved (the fields are then emptied).
        std::function<bool(const DictionaryRule& rule)> add;
        // REMOVE on the row of this rule.
        std::function<void(const DictionaryRule& rule)> remove;
    };

    DictionaryEditor(Binding<std::vector<DictionaryRule>> rules, Actions actions, QWidget* parent = nullptr);
    ~DictionaryEditor() override;

    // Shows the bound list when it differs from the one shown; only the rows on screen are written again.
    void refresh();
    // ADD: nothing happens while either field is empty after trimming spaces and tabs.
    void add();
    // REMOVE of the rule the row at that position shows.
    void remove(int row);

    // The rules shown, one row each.
    int rowCount() const;
    // The rows made now (those the list shows and one beyond each edge).
    int rowsMade() const;
    // Scrolls the list so that the row shows, and makes it; the parts of a row, made that way first.
    void showRow(int row);
    KitLabel* heardText(int row);
    KitLabel* replaceText(int row);
    QPushButton* removeButton(int row);
    TextField* heardField() const { return m_heardField; }
    TextField* replaceField() const { return m_replaceField; }
    QPushButton* addButton() const { return m_add; }

private:
    class Rows;

    Binding<std::vector<DictionaryRule>> m_rules;
    std::optional<std::vector<DictionaryRule>> m_shown;
    Actions m_actions;
    std::string m_heard;
    std::string m_replace;
    Rows* m_rows = nullptr;
    TextField* m_heardField = nullptr;
    TextField* m_replaceField = nullptr;
    QPushButton* m_add = nullptr;
};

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
