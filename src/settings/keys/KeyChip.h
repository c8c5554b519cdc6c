#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundations/KeyBinding.h"
#include "foundations/kit/Binding.h"
#include "settings/keys/KeyCapture.h"
#include "settings/keys/RecorderView.h"

namespace orvane {

class ChipLabel;

// The custom choice of a row of chips: a chip that records a key. Its title is "Press a key…" while it
// waits for one, the recorded key's description while one is bound, else "Record…"; it is lit while the
// caller marks it selected and while it waits. A tap, in this order: abandons a capture under way; starts
// one when no key is bound; else clears the key (binding first, then the callback with none), so a chip
// holding a key is cleared by one tap and starts recording on the next. Hiding the chip (its card
// collapsing, the window closing) abandons a capture. Main thread.
class KeyChip : public RecorderView {
public:
    KeyChip(Binding<std::optional<KeyBinding>> binding, std::function<bool()> isSelected,
            KeyCapture::Callback onCapture, QWidget* parent = nullptr);

    std::string title() const;
    bool capturing() const { return m_capture.capturing(); }
    ChipLabel* label() const { return m_label; }

    void tap();
    // Shows the binding and the selection as they are now.
    void refresh() override;

private:
    std::function<bool()> m_isSelected;
    ChipLabel* m_label = nullptr;
};

} // namespace orvane
