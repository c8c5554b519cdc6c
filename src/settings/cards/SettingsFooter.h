#pragma once

#include <string>

#include <QWidget>

#include "settings/SettingsCards.h"

class QPushButton;

namespace orvane {

class KitLabel;

// The line under the cards: "Send Feedback" and the program's version. Main thread.
class SettingsFooter : public QWidget {
public:
    explicit SettingsFooter(QWidget* parent = nullptr);

    static CardContent content(SettingsState& state);

    // "ORVANE // " and the version ("ORVANE // " alone when the program has none).
    static std::string versionText();

    QPushButton* sendFeedback() const { return m_feedback; }
    KitLabel* version() const { return m_version; }

private:
    QPushButton* m_feedback = nullptr;
    KitLabel* m_version = nullptr;
};

} // namespace orvane
