#pragma once

#include <QWidget>

#include "settings/SettingsCards.h"

class QPushButton;

namespace orvane {

// The body of the "DIAGNOSTICS" card: "Open Log" (creating an empty log when there is none) with a line
// on what the log is for. Main thread.
class DiagnosticsCard : public QWidget {
public:
    explicit DiagnosticsCard(QWidget* parent = nullptr);

    static CardContent content(SettingsState& state);
    QPushButton* openLog() const { return m_open; }

private:
    QPushButton* m_open = nullptr;
};

} // namespace orvane
