#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include "models/browser/ModelTable.h"

namespace orvane {

// A sortable column title, with the direction's chevron on the sort column; its tooltip is the column's
// sort hint.
class ColumnTitle final : public QAbstractButton {
public:
    ColumnTitle(ModelTable& model, ModelTable::Column column, QWidget* parent = nullptr);

    ModelTable::Column column() const { return m_column; }
    QFont titleFont() const;
    // The accent on the sort column, the muted colour on the others.
    QColor color() const;
    // "chevron.up" or "chevron.down" on the sort column; nothing on the others.
    std::optional<std::string_view> chevron() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double labelWidth() const;

    ModelTable& m_model;
    ModelTable::Column m_column;
};

// The row of column titles, laid out over the columns of the rows.
class TitleRow final : public QWidget {
public:
    TitleRow(ModelTable& model, QWidget* parent = nullptr);
    ColumnTitle* title(ModelTable::Column column) const { return m_titles[static_cast<std::size_t>(column)]; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<ColumnTitle*, 7> m_titles{};
};

} // namespace orvane
