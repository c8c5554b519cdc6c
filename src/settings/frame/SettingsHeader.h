#pragma once

#include <string>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "foundations/kit/KitStyle.h"

namespace orvane {

class KitLabel;
class Underlay;

// The header over the settings column: the badge with the brand glyph, the wordmark "ORVANE" with its
// glow and the tagline, and on the right the version and the input device's name upper-cased. Main thread.
class SettingsHeader : public QWidget {
public:
    explicit SettingsHeader(std::string input, QWidget* parent = nullptr);

    void setInput(const std::string& input);
    KitLabel* versionLabel() const { return m_version; }
    KitLabel* inputLabel() const { return m_input; }

private:
    KitLabel* m_version = nullptr;
    KitLabel* m_input = nullptr;
};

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
