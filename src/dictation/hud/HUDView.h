#pragma once

#include <memory>
#include <optional>

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "dictation/hud/HUDLook.h"

namespace orvane {

class HUDModel;
namespace platform {
class Timer;
}

// The pill: a glyph on the left and either the level meter with the key hint (listening) or the state
// text with an optional question line, on a rounded neon or glass surface whose outline lights up in the
// look's colour. Everything it shows is computed from the model and the preferences ("pillOutline",
// "hudFont", the trigger choice) at each paint; it repaints on every change of the model. It takes no
// mouse presses, so they reach the window beneath it. Main thread.
class HUDView : public QWidget {
public:
    explicit HUDView(HUDModel& model, QWidget* parent = nullptr);
    ~HUDView() override;

    // Where the pill's parts go at its ideal size.
    struct Layout {
        bool mini = false;
        HUDLook look;
        QSizeF size;  // the ideal size of the whole pill
        QRectF glyph; // the glyph's frame (its width fixed, its height the glyph's)
        QRectF meter; // listening only
        QRectF hint;  // listening in the full style only
        QString hintText;
        QFont hintFont;
        QStringList lines; // the state text, at most two lines; not listening only
        QFont stateFont;
        QRectF text;
        std::optional<QString> question;
        QFont questionFont;
        QRectF questionRect;
    };
    Layout layout() const;
    QSizeF idealSize() const { return layout().size; }

    // Paints the pill, surface and content, into a rectangle of `size` at the painter's origin.
    void paintPill(QPainter& painter, QSizeF size) const;

    // Corner radius of the pill's shape: 12 mini, else 16.
    static double cornerRadius(bool mini) { return mini ? 12 : 16; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void modelChanged();
    void updateTicker();
    bool animating() const;
    double contentOpacity() const;

    HUDModel& m_model;
    std::string m_lastState;
    std::optional<bool> m_wasListening;
    double m_transitionStart = -1e300;
    std::shared_ptr<platform::Timer> m_ticker;
};

} // namespace orvane
