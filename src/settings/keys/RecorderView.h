#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "foundations/KeyBinding.h"
#include "foundations/kit/Binding.h"
#include "settings/keys/KeyCapture.h"

namespace orvane {

// What the two key recorders (KeyRecorder, KeyChip) share as views: their capture; its end when the view
// leaves the screen (its card collapsing, its window closing), which reads no binding since a window
// being destroyed hides its views after its state has gone, and is shown when the view comes back; and
// the owner's notice after each change the view made. Main thread.
class RecorderView : public QWidget {
public:
    const KeyCapture& capture() const { return m_capture; }
    // Shows the binding and the capture as they are now.
    virtual void refresh() = 0;
    // Runs after the view changed the binding or its capture state (the owner refreshes what depends on it).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

protected:
    RecorderView(Binding<std::optional<KeyBinding>> binding, KeyCapture::Callback onCapture, QWidget* parent);

    // Refreshes, then tells the owner.
    void changed();
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

    KeyCapture m_capture;

private:
    std::function<void()> m_onChange;
    bool m_stale = false;
};

} // namespace orvane
