#pragma once

#include <string>

#include <QPushButton>

namespace orvane {

// A push button with a symbol of the kit before its title, drawn in the look of the button style it has
// (the neon style's tint and title font).
class SymbolButton : public QPushButton {
public:
    SymbolButton(std::string symbol, const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
};

} // namespace orvane
