#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QWidget>

#include "foundations/kit/KitStyle.h"
#include "settings/SettingsCards.h"
#include "settings/cards/PermissionStates.h"

class QPushButton;

namespace orvane {

class KitLabel;
class Note;

// One row of the permission card: the state's symbol in its colour, the permission's title, the state's
// word upper-cased and a "Grant" button (shown in every state). While the permission is not granted a
// line under it says what to do on this desktop, where there is no settings page to open. The row shows
// the state its function gives at each refresh(). Main thread.
class PermissionRow : public QWidget {
public:
    PermissionRow(PermissionPane pane, std::function<PermissionState()> state, QWidget* parent = nullptr);

    PermissionPane pane() const { return m_pane; }
    PermissionState shownState() const { return m_shown; }
    QPushButton* grantButton() const { return m_grant; }
    KitLabel* wordLabel() const { return m_word; }
    Note* hintNote() const { return m_hint; }

    // Takes the state anew.
    void refresh();

    // The state's symbol name and colour.
    static const char* symbol(PermissionState state);
    static QColor color(PermissionState state);

private:
    PermissionPane m_pane;
    std::function<PermissionState()> m_state;
    PermissionState m_shown = PermissionState::unknown;
    QWidget* m_symbol = nullptr;
    KitLabel* m_word = nullptr;
    QPushButton* m_grant = nullptr;
    Note* m_hint = nullptr;
    TextScale m_scale;
};

namespace PermissionCard {

// The permission card's body: the three rows, then the note and "Reset & Ask Again".
CardContent content(SettingsState& state);

} // namespace PermissionCard

} // namespace orvane
