#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QWidget>

#include "feedback/FeedbackPayload.h"
#include "feedback/FeedbackSubmitter.h"
#include "platform/NotificationCenter.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class ChipPicker;
class FeedbackPreview;
class KitLabel;

// The feedback form: the kind of report as chips, what happened, an optional reply address, what to
// attach, the exact report behind a disclosure, the status line and Cancel / Send. It edits a draft
// that starts as a bug report with the given message, the end of the log and the system information
// attached and no transcript; its report id and time are made once, when the form is made, so every
// preview and every Send of this form carry the same "id" and "created_at". Sizes are fixed: the
// windows' text size does not apply here.
//
// Return inside the message inserts a line break; Return elsewhere and Ctrl+Return anywhere send when
// Send is enabled; Escape is Cancel. The controls carry object names ("kind", "message", "email",
// "includeLogs", "includeTranscript", "includeSystemInfo", "showPreview", "preview", "status",
// "cancel", "send"). It repaints in the new colours when the theme changes (TriggerStore::changed).
// Main thread.
class FeedbackView : public QWidget {
public:
    // onClose ends the form (Cancel, and 1.1 s after a successful send).
    FeedbackView(std::string message, std::function<void()> onClose, QWidget* parent = nullptr);
    ~FeedbackView() override;

    const std::string& message() const { return m_message; }
    const FeedbackDraft& draft() const { return m_draft; }
    const std::string& status() const { return m_status; }
    bool sending() const { return m_sending; }
    bool showPreview() const { return m_showPreview; }
    const std::string& stagedID() const { return m_stagedID; }
    const std::string& stagedAt() const { return m_stagedAt; }

    // Not sending, and the message holds more than white space and line breaks.
    bool canSend() const;
    // Builds the report from the draft, logs it and submits it; the completion sets the status line.
    void send();

    // The status line's colour: muted for a text beginning with "Thanks", else the theme's third colour.
    QColor statusColor() const;

    // At least 560 x 520, and never less than the form needs (more while the preview is open), so that
    // the window's layout keeps the window large enough for every control.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draftChanged();
    void setPreviewShown(bool shown);
    void rebuildPreview();
    void setStatus(std::string status);
    void refreshSend();
    void closeForm();
    void sendIfEnabled();
    void submitted(const FeedbackSubmitter::SubmitResult& result);

    std::string m_message;
    std::function<void()> m_onClose;
    FeedbackDraft m_draft;
    std::string m_status;
    bool m_sending = false;
    bool m_sent = false; // the report went out: the form only waits to close
    bool m_showPreview = false;
    std::string m_stagedID;
    std::string m_stagedAt;

    ChipPicker* m_kind = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLineEdit* m_email = nullptr;
    QAbstractButton* m_disclosure = nullptr;
    QWidget* m_previewFrame = nullptr;
    FeedbackPreview* m_preview = nullptr;
    KitLabel* m_statusLine = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_send = nullptr;
    platform::NotificationCenter::Observation m_themeObservation;
};

} // namespace orvane
