#pragma once

#include <string>

#include <QWidget>

namespace orvane {

class KitLabel;

// The console strip under the header: DICTATIONS, MEDIAN LATENCY, INPUT and PERMISSIONS, each a label
// over its value, on a dark rounded plate. Main thread.
class ConsoleStrip : public QWidget {
public:
    explicit ConsoleStrip(QWidget* parent = nullptr);

    struct Values {
        std::string dictations;
        std::string medianLatency;
        std::string input; // shown upper-cased
        int permissionCount = 0;
    };
    void setValues(const Values& values);

    KitLabel* dictations() const { return m_dictations; }
    KitLabel* medianLatency() const { return m_median; }
    KitLabel* input() const { return m_input; }
    KitLabel* permissions() const { return m_permissions; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* cell(const char* label, KitLabel*& value);

    KitLabel* m_dictations = nullptr;
    KitLabel* m_median = nullptr;
    KitLabel* m_input = nullptr;
    KitLabel* m_permissions = nullptr;
};

} // namespace orvane
