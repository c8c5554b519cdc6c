#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QWidget>

#include "foundations/kit/Binding.h"
#include "settings/SettingsCards.h"

class QPushButton;

namespace orvane {

class MenuPicker;
class PathLabel;

// The body of the "STORED TRANSCRIPTS" card: open the history folder, ask to clear the history, and how
// many days the day files are kept (a change deletes the older ones at once, through the window's
// reaction), over the folder's path. Main thread.
class StoredTranscriptsCard : public QWidget {
public:
    struct Values {
        Binding<std::int64_t> retention;
        std::string historyPath;
        // "Clear History": asks the window to confirm the clearing (it deletes nothing itself).
        std::function<void()> clearHistory;
    };

    explicit StoredTranscriptsCard(Values values, QWidget* parent = nullptr);

    static CardContent content(SettingsState& state);
    static void reactions(SettingsState& state);

    void refresh();

    QPushButton* openFolder() const { return m_open; }
    QPushButton* clearButton() const { return m_clear; }
    MenuPicker* retention() const { return m_retention; }
    PathLabel* path() const { return m_path; }

private:
    Values m_values;
    QPushButton* m_open = nullptr;
    QPushButton* m_clear = nullptr;
    MenuPicker* m_retention = nullptr;
    PathLabel* m_path = nullptr;
};

} // namespace orvane
