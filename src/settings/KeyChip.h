#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "foundations/KeyBinding.h"
#include "foundations/kit/Binding.h"
#include "settings/KeyCapture.h"

namespace orvane {

class ChipLabel;

// The custom choice of a row of chips: a chip that records a key. Its title is "Press a key…" while it
// waits for one, the recorded key's description while one is bound, else "Record…"; it is lit while the
// caller marks it selected and while it waits. A tap, in this order: abandons a capture under way; starts
// one when no key is bound; else clears the key (binding first, then the callback with none), so a chip
// holding a key is cleared by one tap and starts recording on the next. Hiding the chip (its card
// collapsing, the window closing) abandons a capture. Main thread.
class KeyChip : public QWidget {
public:
    KeyChip(Binding<std::optional<KeyBinding>> binding, std::function<bool()> isSelected,
            KeyCapture::Callback onCapture, QWidget* parent = nullptr);

    std::string title() const;
    bool capturing() const { return m_capture.capturing(); }
    const KeyCapture& capture() const { return m_capture; }
    ChipLabel* label() const { return m_label; }

    void tap();
    // Shows the binding and the selection as they are now.
    void refresh();
    // Runs after the chip changed the binding or its capture state (the owner refreshes its other chips).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

protected:
    // Leaving the screen ends a capture; the view shows that when it is shown again.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void changed();

    std::function<bool()> m_isSelected;
    KeyCapture m_capture;
    ChipLabel* m_label = nullptr;
    std::function<void()> m_onChange;
    bool m_stale = false;
};

} // namespace orvane
