#include "dictation/hud/HUD.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <nlohmann/json.hpp>

#include "dictation/hud/HUDView.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"
#include "foundations/Trigger.h"
#include "foundations/kit/GlassBackdrop.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

constexpr int initialWidth = 300;
constexpr int initialHeight = 60;
constexpr double initialCornerRadius = 17;

Rect toRect(const QRect& r)
{
    return {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
            static_cast<double>(r.height())};
}

QPainterPath roundedShape(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// The surface behind the pill. The blur it stands for has no X11 API: it paints the glass surface's
// colour in the pill's rounded shape, whatever the material.
class HUDBackdrop final : public QWidget {
public:
    explicit HUDBackdrop(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    HUDMaterial material = HUDMaterial::neon;
    double cornerRadius = initialCornerRadius;

    QPainterPath shape() const { return roundedShape(QRectF(rect()), cornerRadius); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        GlassBackdrop::paint(painter, shape());
    }

    void resizeEvent(QResizeEvent*) override
    {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

// The window and its content at once: a press anywhere on it starts a drag (the views above it take no
// presses), and the moves nobody in this program asked for (the window manager's, or the user's through
// it) are reported to the HUD. The program's own moves and resizes go through setFrame() and are never
// reported: not while they are made, nor when the window system confirms them later.
class HUDWindow final : public QWidget {
public:
    HUDWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("hudWindow"));
    }

    HUDDrag drag;
    std::function<void()> onMoved;
    // Once after each showing that expectMapping() announced: the window is mapped and exposed, and so,
    // under a window manager, taken over by it.
    std::function<void()> onMapped;
    HUDBackdrop* backdrop = nullptr;

    void expectMapping()
    {
        if (!m_watchingExposure && windowHandle()) {
            windowHandle()->installEventFilter(this);
            m_watchingExposure = true;
        }
        m_mappingExpected = true;
    }

    // Moves and resizes the window for the program.
    void setFrame(const QRect& frame)
    {
        if (frame == geometry())
            return;
        if (frame.topLeft() != pos()) {
            // The window system reports the move again when it has made it, perhaps after later requests.
            if (m_requested.size() == kRequestsKept)
                m_requested.pop_front();
            m_requested.push_back(frame.topLeft());
        }
        const QScopedValueRollback<bool> own(m_ownChange, true);
        setGeometry(frame);
    }

    // On X11 without a compositing manager a translucent window's clear pixels are not see-through:
    // cut the window to the pill's shape instead. Other window systems need no mask.
    void updateMask()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        if (!backdrop || compositingManagerRuns()) {
            clearMask();
            return;
        }
        setMask(QRegion(backdrop->shape().toFillPolygon().toPolygon()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_mappingExpected && event->type() == QEvent::Expose && watched == windowHandle() &&
            windowHandle()->isExposed()) {
            m_mappingExpected = false;
            if (onMapped)
                onMapped();
        }
        return false;
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPointF mouse = event->globalPosition();
        drag.mouseDown({mouse.x(), mouse.y()}, Point{static_cast<double>(pos().x()), static_cast<double>(pos().y())});
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPointF mouse = event->globalPosition();
        drag.mouseDragged({mouse.x(), mouse.y()});
    }
    void mouseReleaseEvent(QMouseEvent*) override { drag.mouseUp(); }
    void moveEvent(QMoveEvent* event) override
    {
        if (m_ownChange || event->pos() == event->oldPos())
            return;
        // A window manager that takes the window into a frame of its own has the window system report a
        // position while it maps the window: Qt reads it while the new frame still sits at the top-left
        // corner, and no true position follows. Such a report, before the window is exposed, is no move of
        // the pill: the window goes back to where the HUD put it, which also sets Qt's idea of its position
        // right for the next clamp, and nothing is saved.
        if (event->spontaneous() && !(windowHandle() && windowHandle()->isExposed())) {
            setFrame(QRect(event->oldPos(), size()));
            return;
        }
        // The window system confirming a move the program asked for (and every one asked for before it).
        const auto requested = std::find(m_requested.begin(), m_requested.end(), event->pos());
        if (requested != m_requested.end()) {
            m_requested.erase(m_requested.begin(), requested + 1);
            return;
        }
        if (onMoved)
            onMoved();
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (backdrop)
            backdrop->setGeometry(rect());
        updateMask();
    }

private:
    static constexpr std::size_t kRequestsKept = 16;
    std::deque<QPoint> m_requested; // positions asked for that the window system has not reported yet
    bool m_ownChange = false;       // inside setFrame(): the events Qt sends meanwhile are the program's own
    bool m_watchingExposure = false;
    bool m_mappingExpected = false;
};

HUD::HUD() : m_window(std::make_unique<HUDWindow>())
{
    // The model reads the look preferences itself; the view observes it.
    m_window->setGeometry(0, 0, initialWidth, initialHeight);
    m_backdrop = new HUDBackdrop(m_window.get());
    m_backdrop->setGeometry(m_window->rect());
    m_window->backdrop = m_backdrop;
    applyBackdrop(Prefs::hudMaterial());
    m_host = new HUDView(m_model, m_backdrop);
    m_host->setGeometry(m_backdrop->rect());

    m_window->drag.onDrag = [window = m_window.get()](Point displacement, Point originAtPress) {
        window->setFrame(QRect(static_cast<int>(std::lround(originAtPress.x + displacement.x)),
                               static_cast<int>(std::lround(originAtPress.y + displacement.y)), window->width(),
                               window->height()));
    };
    m_window->drag.onDragEnd = [this] { rememberOrigin(); };
    m_window->onMoved = [this] { windowMoved(); };
    // Asked again once the window manager has the window: one that takes a window shown right after it was
    // taken down may drop the desktop set before the mapping.
    m_window->onMapped = [window = m_window.get()] { platform::workspace().showOnAllDesktops(window->winId()); };
    m_window->updateMask();
    m_styleObservation = platform::notifications().observe(TriggerStore::changed, [this] { styleChanged(); });
}

HUD::~HUD()
{
    m_styleObservation.cancel();
    m_window->onMoved = nullptr;
    m_window->onMapped = nullptr;
    m_window.reset(); // the view goes before the model it observes
}

QWidget& HUD::window()
{
    return *m_window;
}

HUDPlacement::Screens HUD::screens()
{
    HUDPlacement::Screens screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.visible.push_back(toRect(screen->availableGeometry()));
    if (const QScreen* main = QGuiApplication::primaryScreen())
        screens.main = toRect(main->availableGeometry());
    return screens;
}

Point HUD::origin() const
{
    return {static_cast<double>(m_window->pos().x()), static_cast<double>(m_window->pos().y())};
}

void HUD::moveWindow(Point origin)
{
    m_window->setFrame(QRect(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(origin.y)),
                             m_window->width(), m_window->height()));
}

void HUD::show(const std::string& state, const std::optional<std::string>& question)
{
    m_model.setState(state);
    m_model.setQuestion(question);
    fitToContent();
    place();
    // Showing maps the window above the others; one already up is brought to the front again. The window
    // manager is told before each mapping, and again once it has the window, to keep the pill on every
    // virtual desktop.
    if (m_window->isVisible()) {
        m_window->raise();
    } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        platform::workspace().showOnAllDesktops(m_window->winId());
        m_window->expectMapping();
    }
    m_window->show();
    const QRect frame = m_window->geometry();
    Diagnostics::event("hud.show", {{"state", state}, {"w", frame.width()}, {"h", frame.height()}});
    Log::write("hud shown at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) +
               " size=" + std::to_string(frame.width()) + "x" + std::to_string(frame.height()));
}

void HUD::updateSpectrum(const std::vector<float>& bands)
{
    m_model.push(std::vector<double>(bands.begin(), bands.end()));
}

void HUD::hide()
{
    Diagnostics::event("hud.hide");
    m_window->hide();
    m_model.setQuestion(std::nullopt);
    m_model.reset();
}

void HUD::fitToContent()
{
    const QSizeF fitting = m_host->idealSize();
    if (fitting.width() <= 1 || fitting.height() <= 1)
        return;
    m_backdrop->cornerRadius = HUDView::cornerRadius(m_model.style() == HUDPreference::mini);
    m_window->updateMask();
    m_backdrop->update();
    const double w = std::ceil(fitting.width()), h = std::ceil(fitting.height());
    if (std::abs(w - m_window->width()) <= 0.5 && std::abs(h - m_window->height()) <= 0.5)
        return;
    // The bottom-left corner stays: a growing pill grows to the right and upwards.
    const QRect frame = m_window->geometry();
    m_window->setFrame(
        QRect(frame.x(), frame.y() + frame.height() - static_cast<int>(h), static_cast<int>(w), static_cast<int>(h)));
    m_window->repaint();
    clampToScreen();
}

void HUD::place()
{
    const Size size{static_cast<double>(m_window->width()), static_cast<double>(m_window->height())};
    const auto saved = Prefs::hudOrigin();
    // The saved origin is the pill's top-left corner where the user left it: a pill coming up puts its
    // top-left corner there, and from then on it keeps its bottom-left corner (fitToContent) for as long
    // as it is up, whatever its content.
    if (saved && m_window->isVisible()) {
        clampToScreen();
        return;
    }
    if (auto origin = HUDPlacement::place(screens(), size, saved))
        moveWindow(*origin);
}

void HUD::clampToScreen()
{
    if (auto origin = HUDPlacement::clampToScreen(screens(), toRect(m_window->geometry())))
        moveWindow(*origin);
}

void HUD::windowMoved()
{
    rememberOrigin();
}

void HUD::rememberOrigin()
{
    if (!m_window->isVisible())
        return;
    const Point at = origin();
    Prefs::setHudOrigin(HUDPlacement::originText(at));
    Log::write("hud moved to " + std::to_string(static_cast<long long>(at.x)) + "," +
               std::to_string(static_cast<long long>(at.y)));
}

void HUD::styleChanged()
{
    m_model.setMaterial(Prefs::hudMaterial());
    applyBackdrop(m_model.material());
    m_model.setStyle(Prefs::hudStyle());
    fitToContent();
    // A changed outline, hint font or trigger is read at the next paint.
    m_host->update();
    Log::write(std::string("pill style refreshed: ") + (m_model.style() == HUDPreference::mini ? "mini" : "full") +
               "/" + (m_model.material() == HUDMaterial::glass ? "glass" : "neon"));
}

void HUD::applyBackdrop(HUDMaterial material)
{
    if (!m_backdrop)
        return;
    m_backdrop->material = material;
    m_backdrop->setVisible(true);
    m_backdrop->update();
}

} // namespace orvane
