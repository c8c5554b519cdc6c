#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "foundations/kit/Binding.h"
#include "foundations/kit/KitStyle.h"

namespace orvane {

// The plain controls the settings cards use beside the kit's chips and rows. Each takes its value from a
// binding and writes the user's change to it; refresh() shows the bound value again after someone else
// changed it. Fonts follow the text scale when the control is made (the settings window builds its
// cards again after a change of the text size or the theme); colours are read at every paint. Main thread.

namespace SettingsControls {
// The colours for menus, fields and scroll bars on the dark cards: the window's palette of the theme now
// (WindowTheme::palette); the palette given is replaced whole.
QPalette darkPalette(QPalette palette);
} // namespace SettingsControls

// A check box in the window's style (ThemeStyle) with its title in the system font (base 12) in white 0.93 at 0.9.
class CheckSwitch : public QCheckBox {
public:
    CheckSwitch(const std::string& title, Binding<bool> value, QWidget* parent = nullptr);
    void refresh();

private:
    Binding<bool> m_value;
};

// A pop-up menu of whole-number choices with a fixed width, widened where its longest title needs more. A bound value
// that is none of the choices (a hand-edited preference) shows as one more item of its own, titled by `title`, until
// the user picks another; picking writes the item's value, also when it is the bound one.
class MenuPicker : public QComboBox {
public:
    struct Choice {
        std::string title;
        std::int64_t value;
    };
    MenuPicker(std::vector<Choice> choices, std::function<std::string(std::int64_t)> title, Binding<std::int64_t> value,
               int width, QWidget* parent = nullptr);
    void refresh();
    // The titles listed now, in order.
    std::vector<std::string> titles() const;

private:
    void picked(int index);

    std::vector<Choice> m_choices;
    std::function<std::string(std::int64_t)> m_title;
    Binding<std::int64_t> m_value;
    std::vector<std::int64_t> m_listed;
    bool m_filling = false;
};

// A plain text field in the monospaced font (base 11). Boxed, it has 8 points of margin across and 5 up
// and down, on a rounded rectangle (radius 4) filled black at 0.45 with a 1-point border inside it in the
// theme's second colour at 0.3; bare, it is the text alone. Every edit writes the binding; Return only
// ends the edit.
class TextField : public QLineEdit {
public:
    enum class Look { boxed, bare };
    TextField(const std::string& placeholder, Binding<std::string> value, Look look = Look::boxed,
              QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Binding<std::string> m_value;
    Look m_look;
};

// A file-system path on one line, shortened in the middle when it is given less than its width, in the
// monospaced font at a base size and a colour read when the theme is set (the window builds its cards
// again after a change of theme); the whole path is its tool tip. A selectable one can be selected with
// the mouse (what is shown).
class PathLabel : public QLabel {
public:
    enum class Selection { none, selectable };
    PathLabel(std::string path, double base, QColor color, Selection selection, QWidget* parent = nullptr);
    const QString& path() const { return m_path; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void shorten();

    QString m_path;
};

// The "arrow.right" symbol at a symbol size (base 9) in the muted colour: between a rule's two texts.
class ArrowGlyph : public QWidget {
public:
    explicit ArrowGlyph(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A push button with a symbol of the kit before its title, drawn in the look of the button style it has
// (the neon style's tint and title font).
class SymbolButton : public QPushButton {
public:
    SymbolButton(std::string symbol, const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
};

} // namespace orvane
