#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "foundations/kit/ChipPicker.h"

namespace orvane {

class KitLabel;

// A chip picker under a small caption (monospaced medium, base 10, tracking 0.6, muted; callers pass
// upper-case captions), 7 points apart, aligned to the leading edge. Main thread.
class PickRow : public QWidget {
public:
    PickRow(std::string label, std::vector<ChipPicker::Item> items, ChipPicker::IndexBinding selection,
            QWidget* parent = nullptr);

    // The row over typed items; the items, titles, selection and symbols go unchanged to its picker.
    template <class T>
    static PickRow* make(std::string label, std::vector<T> items,
                         std::type_identity_t<std::function<std::string(const T&)>> title, Binding<T> selection,
                         std::type_identity_t<std::function<std::string(const T&)>> symbol = nullptr,
                         QWidget* parent = nullptr)
    {
        auto* row = new PickRow(std::move(label), parent);
        row->setPicker(
            ChipPicker::make<T>(std::move(items), std::move(title), std::move(selection), std::move(symbol), row));
        return row;
    }

    KitLabel* caption() const { return m_caption; }
    ChipPicker* picker() const { return m_picker; }
    void setTextScale(std::optional<double> fixed);
    QFont captionFont() const;

private:
    PickRow(std::string label, QWidget* parent);
    void setPicker(ChipPicker* picker);

    KitLabel* m_caption = nullptr;
    ChipPicker* m_picker = nullptr;
};

} // namespace orvane
