#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "foundations/kit/NeonButtonStyle.h"

namespace orvane {

// The neon button look for the trailing slot (92 points at the normal text size, grown with the text): a
// title that does not fit on one line there wraps onto more lines, centred, instead of being cut; a word
// too wide for the kit's margins narrows them (to 4 points a side) before it is broken.
class SlotButtonStyle final : public NeonButtonStyle {
public:
    // `maximumWidth` at the normal text size.
    SlotButtonStyle(std::function<Color(Palette)> tint, int maximumWidth);

    QStringList titleLines(const QString& title) const;
    // The slot's width at the text size now.
    int maximumWidth() const;
    // The title's lines and the margin left and right of them.
    struct Title {
        QStringList lines;
        double width = 0;
        double margin = 0;
    };
    Title title(const QString& text) const;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

private:
    int m_maximumWidth;
};

} // namespace orvane
