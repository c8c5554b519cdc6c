#include "settings/keys/KeyCapture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "foundations/KeyRecording.h"

namespace orvane {

namespace {

constexpr std::int64_t kEscape = 53;

// Runs `opened` when a pop-up window of the application (a menu, a combo box's list) is shown.
class PopupWatch : public QObject {
public:
    explicit PopupWatch(std::function<void()> opened) : m_opened(std::move(opened))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget->isWindow() && widget->windowType() == Qt::Popup) {
                const std::function<void()> opened = m_opened; // may end this watch
                opened();
            }
        }
        return false;
    }

private:
    std::function<void()> m_opened;
};

} // namespace

KeyCapture::KeyCapture(Binding<std::optional<KeyBinding>> binding, Callback onCapture, std::function<void()> changed)
    : m_binding(std::move(binding)), m_onCapture(std::move(onCapture)), m_changed(std::move(changed))
{}

KeyCapture::~KeyCapture()
{
    abandon();
}

void KeyCapture::start()
{
    if (m_capturing)
        return;
    m_capturing = true;
    // Once another application has the keyboard no key can come: the tap must not stay aside for it.
    m_monitor = KeyMonitor::add([this](const KeyMonitor::Press& press) { pressed(press); }, [this] { stop(); });
    if (m_monitor) {
        KeyRecording::begin();
        m_popups = std::make_unique<PopupWatch>([this] { stop(); });
    }
    if (m_changed)
        m_changed();
}

void KeyCapture::stop()
{
    finish(std::nullopt);
}

void KeyCapture::abandon()
{
    m_capturing = false;
    endWatch();
    if (m_monitor) {
        m_monitor.reset();
        KeyRecording::end();
    }
}

void KeyCapture::endWatch()
{
    // The watch may be the one telling of a pop-up now: it hears nothing more from here on, and goes once
    // that event is through.
    if (QObject* watch = m_popups.release()) {
        if (auto* app = QCoreApplication::instance())
            app->removeEventFilter(watch);
        watch->deleteLater();
    }
}

void KeyCapture::finish(std::optional<std::int64_t> key)
{
    const bool wasCapturing = m_capturing;
    m_capturing = false;
    endWatch();
    if (m_monitor) {
        m_monitor.reset();
        KeyRecording::end(key);
    }
    if (wasCapturing && m_changed)
        m_changed();
}

std::string KeyCapture::title(std::string_view waiting, std::string_view unbound) const
{
    if (m_capturing)
        return std::string(waiting);
    if (auto key = m_binding.get ? m_binding.get() : std::nullopt)
        return key->describe();
    return std::string(unbound);
}

void KeyCapture::clear()
{
    if (m_binding.set)
        m_binding.set(std::nullopt);
    if (m_onCapture)
        m_onCapture(std::nullopt);
}

void KeyCapture::pressed(const KeyMonitor::Press& press)
{
    if (press.isRepeat || press.modifierKey || !press.keyCode || KeyRecording::isLockKey(*press.keyCode))
        return;
    if (*press.keyCode != kEscape) {
        const KeyBinding key(*press.keyCode, press.modifiers);
        if (m_binding.set)
            m_binding.set(key);
        if (m_onCapture)
            m_onCapture(key);
    }
    finish(press.keyCode);
}

} // namespace orvane
