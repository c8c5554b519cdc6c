#pragma once

#include <QPixmap>
#include <QWidget>

namespace orvane {

// What the column showed before it was built anew, fading out over the new one: a picture over the column
// that fades from opaque to clear and then deletes itself. It lets every click through. Main thread.
class FadeOverlay final : public QWidget {
public:
    FadeOverlay(QPixmap picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_picture;
    double m_opacity = 1;
};

} // namespace orvane
