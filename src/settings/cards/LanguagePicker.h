#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "foundations/kit/Binding.h"
#include "foundations/kit/KitStyle.h"
#include "settings/cards/LanguageList.h"

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvane {

class KitLabel;

// One row of the language list: a plain button whose whole rectangle takes the tap, showing its title
// (monospaced, base 11; the accent when selected, else white 0.93 at 0.9) and, when selected, a
// checkmark (bold, base 9, the accent) at the right, 4 points above and below. Main thread.
class LanguageRow : public QAbstractButton {
public:
    LanguageRow(std::string title, bool selected, QWidget* parent = nullptr);

    const std::string& title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    QFont titleFont() const;
    QColor titleColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_title;
    bool m_selected;
    TextScale m_scale;
};

// The speech language: automatic detection or one of the languages the recogniser runs on this device.
// A neon button shows the current choice (currentLabel(), monospaced medium, base 11) and a chevron;
// a tap opens or closes the list under it: a search field ("Search languages") over a scrolling list of
// "Auto-detect (recommended)" and the languages that match the search, or "No on-device model for that
// language." when none does. Choosing auto-detect sets `autoDetect` and leaves `selection` as it is;
// choosing a language sets `autoDetect` to false, then `selection` to its identifier; either closes the
// list. The search text stays when the list closes and opens again. The picker writes only its two
// bindings; the card stores them.
//
// The language list is built when it is first needed: for the button's text while a language is chosen,
// or when the list opens (LanguageList::locales(), which loads no recogniser). Main thread.
class LanguagePicker : public QWidget {
public:
    LanguagePicker(Binding<std::string> selection, Binding<bool> autoDetect, QWidget* parent = nullptr);

    static const std::vector<LanguageList::Entry>& locales() { return LanguageList::locales(); }
    std::vector<LanguageList::Entry> filtered() const;
    std::string currentLabel() const;

    bool isOpen() const { return m_open; }
    const std::string& query() const { return m_query; }
    void setQuery(std::string query);
    void toggle();
    void chooseAuto();
    void choose(const std::string& id);

    QPushButton* button() const { return m_button; }
    KitLabel* buttonLabel() const { return m_label; }
    QLineEdit* searchField() const { return m_search; }
    // The rows of the open list, "Auto-detect (recommended)" first; the text shown when nothing matches.
    const std::vector<LanguageRow*>& rows() const { return m_rows; }
    KitLabel* emptyText() const { return m_empty; }

    // Shows the bindings as they are now.
    void refresh();

    static constexpr int listWidth = 268;
    static constexpr int listHeight = 168;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();

    Binding<std::string> m_selection;
    Binding<bool> m_auto;
    std::string m_query;
    bool m_open = false;

    QPushButton* m_button = nullptr;
    KitLabel* m_label = nullptr;
    QWidget* m_chevron = nullptr;
    QWidget* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<LanguageRow*> m_rows;
    KitLabel* m_empty = nullptr;
};

} // namespace orvane
