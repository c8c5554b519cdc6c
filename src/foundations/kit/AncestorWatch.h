#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace orvane {

// Calls `changed` whenever a widget or any of its ancestors moves, resizes, is shown or hidden, changes
// its stacking order or gets a new parent: every event after which the widget may stand somewhere else
// in its window. A new parent anywhere in the chain is followed. The watch is a child of the widget and
// goes with it. Main thread.
class AncestorWatch : public QObject {
public:
    AncestorWatch(QWidget& widget, std::function<void()> changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchChain();

    QWidget& m_widget;
    std::function<void()> m_changed;
    std::vector<QPointer<QWidget>> m_chain;
};

} // namespace orvane
