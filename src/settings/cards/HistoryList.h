#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "foundations/History.h"
#include "settings/SettingsCards.h"
#include "settings/cards/HistoryPager.h"

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace orvane {

class KitLabel;

// The recent dictations in the "DICTATION HISTORY" card: one row per entry with its local time, its text
// and COPY, on a first page of 12 rows that grows by 12 up to 48, and a pager with the count and the
// buttons to show more, go back to the first page and open the history folder when the list holds more
// than it can show. It only reads: the history is never changed here. Main thread.
class HistoryList : public QWidget {
public:
    explicit HistoryList(std::vector<History::Utterance> entries, QWidget* parent = nullptr);

    // The body of the "DICTATION HISTORY" card: the list of the entries each evaluation of the window
    // read, and a note.
    static CardContent content(SettingsState& state);

    // A new list (newest first); the page shown is kept unless the list is now shorter than it.
    void setEntries(std::vector<History::Utterance> entries);

    const HistoryPager& pager() const { return m_pager; }
    // The text copied last; the rows of that text read "COPIED".
    const std::optional<std::string>& copied() const { return m_copied; }

    // The rows shown now, and the parts of one.
    int rowCount() const;
    KitLabel* rowTime(int row) const;
    KitLabel* rowText(int row) const;
    QPushButton* rowCopy(int row) const;
    // The pager's count text and its buttons (hidden while they do not apply); the scrolling area.
    KitLabel* showing() const { return m_showing; }
    QPushButton* moreButton() const { return m_more; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* folderButton() const { return m_folder; }
    QScrollArea* scrollArea() const { return m_scroll; }
    KitLabel* emptyText() const { return m_empty; }

    void copy(int row);
    void showMore();
    void backToTop();

private:
    struct Row {
        KitLabel* time;
        KitLabel* text;
        QPushButton* copy;
    };

    void rebuild();
    void relabel();

    std::vector<History::Utterance> m_entries;
    HistoryPager m_pager;
    std::optional<std::string> m_copied;

    KitLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<Row> m_rows;
    KitLabel* m_showing = nullptr;
    QPushButton* m_more = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_folder = nullptr;
};

} // namespace orvane
