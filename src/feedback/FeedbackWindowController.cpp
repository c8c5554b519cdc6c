#include "feedback/FeedbackWindowController.h"

#include <algorithm>

#include <QVBoxLayout>
#include <QWidget>

#include "dictation/AppFocus.h"
#include "feedback/FeedbackView.h"
#include "foundations/Log.h"
#include "foundations/kit/WindowHook.h"
#include "foundations/kit/WindowPlacement.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

constexpr int kSide = 560;

} // namespace

std::unique_ptr<FeedbackWindowController>& FeedbackWindowController::shared()
{
    static std::unique_ptr<FeedbackWindowController> slot;
    return slot;
}

void FeedbackWindowController::show(const std::optional<std::string>& dictated)
{
    platform::notifications().post(AppFocus::activationNotification);
    auto& slot = shared();
    if (slot && !dictated) {
        slot->activate();
        return;
    }
    slot.reset(); // a dictated text replaces the open form and what was typed there
    slot = std::make_unique<FeedbackWindowController>(dictated);
    slot->activate();
    Log::write(std::string("feedback window opened") + (dictated ? " (dictated)" : ""));
}

FeedbackWindowController::FeedbackWindowController(const std::optional<std::string>& dictated)
{
    m_window =
        new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    m_window->setWindowTitle(QStringLiteral("Send Feedback"));
    WindowTheme::apply(m_window); // a top-level window is filled with its colour before the form paints
    m_window->resize(580, 640);

    // Only the slot owns a controller: while this one lives, it is the one in the slot. A close that
    // comes after a newer form replaced this one (its view waits for deletion) finds it gone and leaves
    // the newer form alone.
    std::weak_ptr<int> alive = m_alive;
    m_view = new FeedbackView(dictated.value_or(std::string()), [this, alive] {
        if (!alive.expired() && shared().get() == this)
            shared().reset(); // destroys this controller, which closes the window
    });
    auto* box = new QVBoxLayout(m_window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_view);
    box->activate();

    // The window's layout keeps the window at least as large as the form's minimum, which is at least
    // 560 x 520 and grows while the preview is open.
    const QSize fitting = m_view->sizeHint();
    WindowPlacement::fit(m_window, QSize(std::max(fitting.width(), kSide), std::max(fitting.height(), kSide)));
    WindowHook::apply(m_window);
}

FeedbackWindowController::~FeedbackWindowController()
{
    closeForm();
}

void FeedbackWindowController::closeForm()
{
    if (!m_window)
        return;
    m_window->hide();
    m_window->deleteLater();
    m_window = nullptr;
    m_view = nullptr;
}

// Show, raise and ask for the focus; a window manager that keeps the focus elsewhere is left to it.
void FeedbackWindowController::activate()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace orvane
