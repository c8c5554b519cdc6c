#pragma once

#include <functional>
#include <string>

#include <QLabel>

#include "foundations/Neon.h"

namespace orvane {

// A file-system path on one line, shortened in the middle when it is given less than its width, in the
// monospaced font at a base size and a colour read when it is made and again as it joins its window,
// in that window's theme (the window builds its cards again after a change of theme); the whole path is
// its tool tip. A selectable one can be selected with
// the mouse (what is shown).
class PathLabel : public QLabel {
public:
    enum class Selection { none, selectable };
    using ThemeColor = std::function<QColor(Palette)>;
    PathLabel(std::string path, double base, QColor color, Selection selection, QWidget* parent = nullptr);
    PathLabel(std::string path, double base, ThemeColor color, Selection selection, QWidget* parent = nullptr);
    const QString& path() const { return m_path; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void shorten();
    void takeColor();

    QString m_path;
    ThemeColor m_color;
};

} // namespace orvane
