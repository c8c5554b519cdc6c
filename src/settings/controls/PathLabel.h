#pragma once

#include <string>

#include <QLabel>

namespace orvane {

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

} // namespace orvane
