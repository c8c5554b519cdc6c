#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "dictation/Dictionary.h"
#include "foundations/kit/Binding.h"

class QPushButton;

namespace orvane {

class KitLabel;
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

} // namespace orvane
