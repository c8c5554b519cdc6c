#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

class QAbstractButton;

namespace orvane {

class ChipPicker;

// One selectable chip on its own: a short title with an optional glyph before it, selected or not, lit
// under the pointer, in the look of the kit's chips (the kit's picker with this one chip draws it, so
// the two look alike to the pixel). A tap calls `tapped`; what it means is the owner's. A change of title
// lays the chip out anew, at once while it is shown, else when it is shown again. Main thread.
class ChipLabel : public QWidget {
public:
    ChipLabel(std::string title, std::optional<std::string> symbol, bool isSelected, std::function<void()> tapped,
              QWidget* parent = nullptr);

    const std::string& title() const { return m_title; }
    const std::optional<std::string>& symbol() const { return m_symbol; }
    bool isSelected() const { return m_selected; }
    bool hovered() const;
    void setTitle(std::string title);
    void setSelected(bool selected);

    ChipPicker* picker() const { return m_picker; }
    QAbstractButton* button() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void rebuild();

    std::string m_title;
    std::optional<std::string> m_symbol;
    bool m_selected = false;
    std::function<void()> m_tapped;
    ChipPicker* m_picker = nullptr;
    bool m_stale = false; // the picker shows an older title
};

} // namespace orvane
