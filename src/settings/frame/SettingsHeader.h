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

} // namespace orvane
