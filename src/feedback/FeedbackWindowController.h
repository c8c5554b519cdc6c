#pragma once

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace orvane {

class FeedbackView;

// The feedback form's window, titled "Send Feedback": at most one lives at a time, in a private slot,
// from show() until the form ends itself (Cancel, or 1.1 s after a successful send) or a dictated text
// replaces it. The title bar's close button only hides the window: the form stays in the slot with
// everything typed, and the next show() without a text brings it back. Main thread.
class FeedbackWindowController {
public:
    // Opens the form, or brings the open one forward; a dictated text (the empty one too) replaces an
    // open form with a new one holding the text. Posts AppFocus::activationNotification first, so that
    // focus tracking sees the user's application before this one takes the front. A new form logs
    // "feedback window opened", with " (dictated)" after it when a text was given. Reports no failure.
    static void show(const std::optional<std::string>& dictated);

    // Makes the window (580 x 640 at first, then the form's fitting size with each side at least 560;
    // never smaller than 560 x 520; centred) and the form with the text as its message. Use show().
    explicit FeedbackWindowController(const std::optional<std::string>& dictated);
    ~FeedbackWindowController();
    FeedbackWindowController(const FeedbackWindowController&) = delete;
    FeedbackWindowController& operator=(const FeedbackWindowController&) = delete;

    QWidget* window() const { return m_window; }
    FeedbackView* view() const { return m_view; }

private:
    static std::unique_ptr<FeedbackWindowController>& shared();
    void activate();
    void closeForm();

    QWidget* m_window = nullptr; // owned; deleted later, as a close may come from inside its own events
    FeedbackView* m_view = nullptr;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace orvane
