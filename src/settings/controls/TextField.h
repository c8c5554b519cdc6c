#pragma once

#include <string>

#include <QLineEdit>

#include "foundations/kit/Binding.h"

namespace orvane {

// A plain text field in the monospaced font (base 11). Boxed, it has 8 points of margin across and 5 up
// and down, on a rounded rectangle (radius 4) filled black at 0.45 with a 1-point border inside it in the
// theme's second colour at 0.3; bare, it is the text alone. Every edit writes the binding; Return only
// ends the edit.
class TextField : public QLineEdit {
public:
    enum class Look { boxed, bare };
    TextField(const std::string& placeholder, Binding<std::string> value, Look look = Look::boxed,
              QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Binding<std::string> m_value;
    Look m_look;
};

} // namespace orvane
