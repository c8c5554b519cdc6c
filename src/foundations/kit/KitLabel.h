#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "foundations/Neon.h"
#include "foundations/kit/KitStyle.h"

namespace orvane {

// A text of the kit: its font (a base size in the system or monospaced design, a weight and a letter
// tracking) and its colour are computed at every layout and paint, from the text scale and from a colour
// function that reads the theme, so nothing of an old theme or scale is kept. A colour function that
// takes a Palette is given the theme of the label's window (WindowTheme::themeOf). One line by default,
// shortened with "…" at the end when it is given less than its width; with more lines allowed it wraps
// at word boundaries (a word longer than the width breaks anywhere) and reports the height for a width.
// Main thread.
class KitLabel : public QWidget {
public:
    enum class Design { system, monospaced };
    struct Style {
        double base = 12; // the size before scaling
        QFont::Weight weight = QFont::Normal;
        Design design = Design::system;
        double tracking = 0; // pixels after every character
    };

    using ThemeColor = std::function<QColor(Palette)>;

    KitLabel(QString text, Style style, std::function<QColor()> color, QWidget* parent = nullptr);
    KitLabel(QString text, Style style, ThemeColor color, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(QString text);
    void setColor(std::function<QColor()> color);
    void setColor(ThemeColor color);
    QColor color() const;
    // 1 (the default): one line. 0: as many lines as the text needs, never shortened. n > 1: at most n
    // lines, the last one shortened with "…" when the text needs more.
    void setMaximumLines(int lines);
    void setTextScale(std::optional<double> fixed);

    // The font the text is drawn in now.
    QFont textFont() const;
    // The lines the text is drawn in at a width (before any shortening).
    std::vector<QString> lines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    Style m_style;
    ThemeColor m_color;
    int m_maximumLines = 1;
    TextScale m_scale;
};

} // namespace orvane
