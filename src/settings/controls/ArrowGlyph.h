#pragma once

#include <QWidget>

namespace orvane {

// The "arrow.right" symbol at a symbol size (base 9) in the muted colour: between a rule's two texts.
class ArrowGlyph : public QWidget {
public:
    explicit ArrowGlyph(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane
