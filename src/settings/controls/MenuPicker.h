#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>

#include "foundations/kit/Binding.h"

namespace orvane {

// A pop-up menu of whole-number choices with a fixed width, widened where its longest title needs more. A bound value
// that is none of the choices (a hand-edited preference) shows as one more item of its own, titled by `title`, until
// the user picks another; picking writes the item's value, also when it is the bound one.
class MenuPicker : public QComboBox {
public:
    struct Choice {
        std::string title;
        std::int64_t value;
    };
    MenuPicker(std::vector<Choice> choices, std::function<std::string(std::int64_t)> title, Binding<std::int64_t> value,
               int width, QWidget* parent = nullptr);
    void refresh();
    // The titles listed now, in order.
    std::vector<std::string> titles() const;

private:
    void picked(int index);

    std::vector<Choice> m_choices;
    std::function<std::string(std::int64_t)> m_title;
    Binding<std::int64_t> m_value;
    std::vector<std::int64_t> m_listed;
    bool m_filling = false;
};

} // namespace orvane
