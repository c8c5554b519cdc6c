#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "foundations/KeyBinding.h"
#include "foundations/kit/Binding.h"
#include "settings/keys/KeyCapture.h"
#include "settings/keys/RecorderView.h"

class QPushButton;

namespace orvane {

// Two neon buttons, 8 points apart, that record a key into a binding: the main button reads
// "PRESS A KEY…" while it waits for a key, the recorded key's description while one is bound, else
// "RECORD"; a tap abandons a capture under way or starts one. "CLEAR", shown only while a key is bound,
// sets the binding to none and calls the callback with none (a capture under way goes on). Hiding the
// recorder (its card collapsing, the window closing) abandons a capture. The recorder writes only its
// binding; storing the key is the callback's work. Main thread.
class KeyRecorder : public RecorderView {
public:
    KeyRecorder(Binding<std::optional<KeyBinding>> binding, KeyCapture::Callback onCapture, QWidget* parent = nullptr);

    bool recording() const { return m_capture.capturing(); }
    QPushButton* mainButton() const { return m_main; }
    QPushButton* clearButton() const { return m_clear; }
    // The main button's title.
    std::string title() const;

    // Shows the binding as it is now.
    void refresh() override;

private:
    QPushButton* m_main = nullptr;
    QPushButton* m_clear = nullptr;
};

} // namespace orvane
