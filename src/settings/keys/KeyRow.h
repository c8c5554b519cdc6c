#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "foundations/KeyBinding.h"
#include "foundations/kit/Binding.h"
#include "settings/keys/KeyCapture.h"

namespace orvane {

class KeyRecorder;
class KitLabel;

// A labelled recorder: a caption (monospaced semibold, base 9, tracking 1.1, muted at 0.85) and, at the
// right of the same line, the status (monospaced medium, base 9, the third colour at 0.85): "CUSTOM"
// while a key is recorded, else the fallback upper-cased. Below them, 7 points apart, the recorder on the
// same binding and callback. Main thread.
class KeyRow : public QWidget {
public:
    KeyRow(std::string label, Binding<std::optional<KeyBinding>> binding, std::string fallback,
           KeyCapture::Callback onCapture, QWidget* parent = nullptr);

    KitLabel* caption() const { return m_caption; }
    KitLabel* status() const { return m_status; }
    KeyRecorder* recorder() const { return m_recorder; }
    std::string statusText() const;
    void refresh();

private:
    Binding<std::optional<KeyBinding>> m_binding;
    std::string m_fallback;
    KitLabel* m_caption = nullptr;
    KitLabel* m_status = nullptr;
    KeyRecorder* m_recorder = nullptr;
};

} // namespace orvane
