#pragma once

#include <string>

#include <QCheckBox>

#include "foundations/kit/Binding.h"

namespace orvane {

// A check box in the window's style (ThemeStyle) with its title in the system font (base 12) in white 0.93 at 0.9.
class CheckSwitch : public QCheckBox {
public:
    CheckSwitch(const std::string& title, Binding<bool> value, QWidget* parent = nullptr);
    void refresh();

private:
    Binding<bool> m_value;
};

} // namespace orvane
