#pragma once

#include <functional>
#include <optional>

#include <QMessageBox>
#include <QPointer>

#include "settings/SettingsState.h"

namespace orvane {

// The settings window's history alert on screen: a window-modal message box over its owner for the
// HistoryAlert the state wants ("Clear history?" with its destructive button, or "Could not clear
// history" with the failure's text). It shows and closes the box and tells its owner once when the user
// ends it; the owner then clears the state's alert and, when the clear was confirmed, the history. Main
// thread.
class HistoryAlertBox {
public:
    // `ended` gets whether the user pressed "Clear History"; it is not called for a box closed by sync.
    HistoryAlertBox(QWidget* owner, std::function<void(bool confirmed)> ended);
    // The box shown stays with its owner, which deletes it; it no longer reports here.
    ~HistoryAlertBox();
    HistoryAlertBox(const HistoryAlertBox&) = delete;
    HistoryAlertBox& operator=(const HistoryAlertBox&) = delete;

    // Shows the wanted alert, first closing a box of another kind; with nothing wanted, closes the box
    // shown. A box of the wanted kind already shown stays as it is.
    void sync(const std::optional<HistoryAlert>& wanted);

    // The box shown; null when none is.
    QMessageBox* box() const { return m_box; }

private:
    void finished(QMessageBox* box, bool confirmed);

    QWidget* m_owner;
    std::function<void(bool confirmed)> m_ended;
    QPointer<QMessageBox> m_box;
    std::optional<HistoryAlert::Kind> m_kind;
};

} // namespace orvane
