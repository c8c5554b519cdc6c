#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QString>

#include "foundations/kit/KitStyle.h"

namespace orvane {

// The "MORE SETTINGS" / "FEWER SETTINGS" control under the always-shown cards: a plain button whose whole
// row is its hit area, the text and a chevron in the muted colour. Main thread.
class MoreToggle : public QAbstractButton {
public:
    explicit MoreToggle(QWidget* parent = nullptr);

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString label() const;       // "FEWER SETTINGS" while expanded, else "MORE SETTINGS"
    const char* chevron() const; // "chevron.up" while expanded, else "chevron.down"

    QFont labelFont() const; // monospaced bold, base 10, tracking 1.5
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_expanded = false;
    TextScale m_scale;
};

} // namespace orvane
