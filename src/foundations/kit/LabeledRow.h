#pragma once

#include <optional>
#include <string>

#include <QWidget>

namespace orvane {

class KitLabel;

// One row of a card: the title on the left (regular system font, base 12.5, white 0.93 at 0.9) and the
// control on the right, vertically centred, with at least 24 points between them (8 on each side of a
// flexible space of at least 8). Main thread.
class LabeledRow : public QWidget {
public:
    LabeledRow(std::string title, QWidget* content, QWidget* parent = nullptr);

    KitLabel* titleLabel() const { return m_title; }
    QWidget* content() const { return m_content; }
    void setTextScale(std::optional<double> fixed);

private:
    KitLabel* m_title;
    QWidget* m_content;
};

} // namespace orvane
