#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "foundations/KeyBinding.h"
#include "foundations/Trigger.h"
#include "foundations/kit/Binding.h"
#include "foundations/kit/ChipPicker.h"

namespace orvane {

class KeyChip;
class KitLabel;

// A row that picks a built-in key choice or a recorded key: a caption (monospaced medium, base 10,
// tracking 0.6, muted), and 7 points below it the chips, 6 points apart: one per built-in choice, then
// the custom chip that records a key. A recorded key takes precedence: while `custom` holds one, the
// custom chip is selected and no built-in chip is; otherwise the chip of the built-in value is. Tapping a
// built-in chip first sets `custom` to none, then the built-in value to the chip's choice, so the built-in
// value stays as it was while a key is recorded and shows again once the key is cleared. The row writes
// only its two bindings; the card stores them. Main thread.
class ChoiceRow : public QWidget {
public:
    KitLabel* caption() const { return m_caption; }
    ChipPicker* builtIn() const { return m_builtIn; }
    KeyChip* customChip() const { return m_custom; }
    // Shows the two bindings as they are now.
    void refresh();

protected:
    // `selected` answers the index of the bound built-in value; `choose` writes the value of an index.
    ChoiceRow(std::string caption, std::vector<ChipPicker::Item> items, std::function<int()> selected,
              std::function<void(int)> choose, Binding<std::optional<KeyBinding>> custom, QWidget* parent);

private:
    Binding<std::optional<KeyBinding>> m_customBinding;
    KitLabel* m_caption = nullptr;
    ChipPicker* m_builtIn = nullptr;
    KeyChip* m_custom = nullptr;
};

// "TRIGGER": the built-in trigger keys by their Linux names ("Right Alt", "Right Super", "Right Ctrl",
// "Fn / Globe") and a recorded trigger key. Fn / Globe exists on no Linux keyboard: its chip is disabled,
// with a tooltip saying so; a stored choice of it still shows selected, and another chip leaves it.
class TriggerChoiceRow : public ChoiceRow {
public:
    TriggerChoiceRow(Binding<Trigger> trigger, Binding<std::optional<KeyBinding>> custom, QWidget* parent = nullptr);

    static constexpr const char* unavailableTip =
        "Linux keyboards have no Fn / Globe key that programs can see: choose another key.";
};

// "PASTE LAST": the built-in paste-last shortcuts as the desktop's chords ("Ctrl+Super+V", "Ctrl+Alt+V",
// "Shift+Super+V", "Off") and a recorded paste key.
class PasteChoiceRow : public ChoiceRow {
public:
    PasteChoiceRow(Binding<PasteShortcut> shortcut, Binding<std::optional<KeyBinding>> custom,
                   QWidget* parent = nullptr);
};

} // namespace orvane
