#pragma once

#include <string>

#include <QAbstractButton>
#include <QWidget>

#include "foundations/Prefs.h"
#include "foundations/kit/Binding.h"

namespace orvane {

class ChipPicker;
class KitLabel;
class TextField;

// The "PILL OUTLINE" control: chips for the theme's tint ("Auto"), none and black, a custom chip that
// turns the outline into a colour typed as hexadecimal text, and, while the outline is custom, a swatch
// of the typed colour beside the field. It stores nothing: it writes the two values the settings window
// owns (the outline and the field's text), whose reactions store and announce them. Main thread.
class PillOutlineRow : public QWidget {
public:
    // The colour the custom chip starts from when the field holds no colour.
    static constexpr const char* defaultCustom = "#FF3B30";

    PillOutlineRow(Binding<PillOutline> outline, Binding<std::string> hex, QWidget* parent = nullptr);

    // Shows the bound values again (after the owner changed them).
    void refresh();

    // The custom chip pressed: the field's colour (with its "#") or the default becomes the text and the
    // outline.
    void chooseCustom();

    // The custom chip's title: "Colour" while the outline is not custom; else the colour as it is stored
    // ("#" first) upper-cased when the text is a colour, "Bad hex" when it is not.
    static std::string customTitle(const PillOutline& outline, const std::string& hex);

    ChipPicker* picker() const { return m_picker; }
    QAbstractButton* customChip() const { return m_custom; }
    QWidget* customRow() const { return m_customRow; }
    QWidget* swatch() const { return m_swatch; }
    TextField* field() const { return m_field; }

private:
    Binding<PillOutline> m_outline;
    Binding<std::string> m_hex;
    KitLabel* m_label = nullptr;
    ChipPicker* m_picker = nullptr;
    QAbstractButton* m_custom = nullptr;
    QWidget* m_customRow = nullptr;
    QWidget* m_swatch = nullptr;
    TextField* m_field = nullptr;
};

} // namespace orvane
