#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "models/browser/ModelTable.h"

class QPushButton;

namespace orvane {

class KitLabel;
class ModelTableView;

// One engine's row: the selection mark, name and vendor, five figure cells and the trailing slot (the
// status chip, or for a row with a model repository its download and activation controls). A click on a
// row that is ready, or Space or Return while it has the keyboard focus, chooses the engine it stands
// for. Looks are computed from the table's state at every paint.
class ModelRow final : public QWidget {
public:
    using Column = ModelTable::Column;

    ModelRow(ModelTableView& view, const EngineSpec& engine, QWidget* parent = nullptr);

    const EngineSpec& engine() const { return m_engine; }
    // Takes the state's controls, titles and error text.
    void sync();

    // The row is marked when `selected` names it, and selectable when its status is installed.
    bool isMarked() const;
    bool isSelectable() const;

    // What a figure cell shows: the text, its colour and tooltip, and the bar's fraction of the column's
    // width (none: the track only).
    struct CellLook {
        QString text;
        QColor color;
        QString toolTip;
        std::optional<double> bar;
        QColor barColor;
    };
    CellLook cell(Column column) const;
    QColor nameColor() const;
    QColor vendorColor() const;
    // The status chip of a row without a repository.
    struct ChipLook {
        QString text;
        QColor color;
    };
    std::optional<ChipLook> statusChip() const;
    // What the trailing slot of a repository row shows, and its progress label and bar (when the total is
    // known, bytes / total within 0 ... 1).
    std::optional<ModelTable::Control> control() const;
    QString progressText() const;
    std::optional<double> progressBar() const;

    QPushButton* downloadButton() const { return m_download; }
    QPushButton* activateButton() const { return m_activate; }
    KitLabel* errorLabel() const { return m_error; }
    // The tooltip at a point of the row; empty where there is none.
    QString toolTipAt(const QPoint& point) const;
    // Where a column's text is drawn in the row: a figure, the status chip or the shown button of the
    // slot, the (shortened) name of the model; empty for a slot without either.
    QRectF textRect(Column column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const ModelTable::State& state() const;
    CellLook cellLook(Column column) const; // without the tooltip
    QFont nameFont() const;
    QFont vendorFont() const;
    QFont cellFont() const;
    QFont chipFont() const;
    QFont activeFont() const;
    QFont progressFont() const;
    int nameBlockHeight() const;
    int cellHeight() const;
    int slotHeight() const;
    int mainLineHeight() const;
    QRect mainLine() const;
    bool showsError() const;
    void placeChildren();
    QRectF cellTextRect(const QString& text, const QRect& span) const;
    QRectF chipBox(const QString& text, const QRect& slot) const;
    void paintNameBlock(QPainter& painter, const QRect& block) const;
    void paintCell(QPainter& painter, Column column, const QRect& span) const;
    void paintSlot(QPainter& painter, const QRect& slot) const;

    ModelTableView& m_view;
    const EngineSpec& m_engine;
    QPushButton* m_download = nullptr;
    QPushButton* m_activate = nullptr;
    KitLabel* m_error = nullptr;
    bool m_pressed = false;
};

} // namespace orvane
