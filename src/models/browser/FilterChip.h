#pragma once

#include <functional>

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

#include "foundations/Neon.h"

namespace orvane {

// A filter chip: its title on a small rounded rectangle, filled with the accent while selected.
class FilterChip final : public QAbstractButton {
public:
    FilterChip(const QString& title, std::function<bool()> isSelected, std::function<void()> action,
               QWidget* parent = nullptr);

    bool isSelectedNow() const { return m_isSelected && m_isSelected(); }
    QFont titleFont() const;

    struct Look {
        QColor fill;
        QColor border;
        QColor title;
    };
    // The chip's colours in a theme (a chip paints in its window's, WindowTheme::themeOf).
    static Look look(bool selected, Palette theme = Neon::palette());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> m_isSelected;
};

} // namespace orvane
