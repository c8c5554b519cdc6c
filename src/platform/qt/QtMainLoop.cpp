#include "platform/qt/QtMainLoop.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace orvane::platform {

namespace {

int toMilliseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2147483647.0));
}

class QtTimer final : public Timer {
public:
    QtTimer(QObject* context, double seconds, std::function<void()> fn, bool repeats) : m_timer(new QTimer(context))
    {
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeats);
        m_timer->setInterval(toMilliseconds(seconds));
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, fn = std::move(fn), repeats] {
            if (!repeats)
                m_valid = false;
            fn();
        });
        m_timer->start();
    }
    ~QtTimer() override { invalidate(); }

    void invalidate() override
    {
        m_valid = false;
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }
    bool isValid() const override { return m_valid; }

private:
    QPointer<QTimer> m_timer; // null once invalidated, or when the loop that owns it has gone
    bool m_valid = true;
};

class QtMainLoop final : public MainLoop {
public:
    QtMainLoop() : m_context(new QObject) { m_context->moveToThread(QCoreApplication::instance()->thread()); }
    // On the main thread the context goes at once, with what was posted to it and its timers: a loop that
    // goes after the event loop has ended would leave a later deletion undone.
    ~QtMainLoop() override
    {
        if (QThread::currentThread() == m_context->thread())
            delete m_context;
        else
            m_context->deleteLater();
    }

    void post(std::function<void()> fn) override
    {
        QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
    }
    void postAfter(double seconds, std::function<void()> fn) override
    {
        post([this, seconds, fn = std::move(fn)]() mutable {
            QTimer::singleShot(toMilliseconds(seconds), Qt::PreciseTimer, m_context, std::move(fn));
        });
    }
    std::shared_ptr<Timer> startTimer(double seconds, std::function<void()> fn, bool repeats) override
    {
        return std::make_shared<QtTimer>(m_context, seconds, std::move(fn), repeats);
    }
    bool isMainThread() const override { return QThread::currentThread() == m_context->thread(); }

private:
    QObject* m_context;
};

} // namespace

std::shared_ptr<MainLoop> makeQtMainLoop()
{
    return std::make_shared<QtMainLoop>();
}

} // namespace orvane::platform
