#pragma once

// The pieces ModelTableView is built from: the geometry the header titles share with the rows, the filter
// chips, the sortable column titles, the rows with their cells and trailing slot, and the button look of
// that slot. Not part of the browser's interface (ModelTableView.h is); tests read the looks from here.

#include <array>
#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/NeonButtonStyle.h"
#include "models/browser/ModelTable.h"

class QPushButton;

namespace orvane {

class KitLabel;
class ModelTableView;

namespace ModelTableLayout {

using Column = ModelTable::Column;

inline constexpr int inset = 4;      // a row's padding, and the title row's, so that titles sit over cells
inline constexpr int spacing = 6;    // between the model block, the cells and the trailing slot
inline constexpr int slotWidth = 92; // at the normal text size
inline constexpr int errorWidth = 170;

// How much wider the browser's text is at the text size now than at the normal size, where the columns'
// widths were chosen; never less than 1.
double growth();

// The width of a column that does not stretch (the status column is the trailing slot): its width at the
// normal text size, grown with the text so that what it shows fits at every size; 0 for model, which
// takes the rest.
int width(Column column);

// Where each column lies (left edge and width) in a row or title row of the given width.
struct Span {
    int left = 0;
    int width = 0;
    int right() const { return left + width; }
};
std::array<Span, 7> spans(int rowWidth);

// A font of the browser at a base size, scaled by Type::scale().
QFont systemFont(double base, QFont::Weight weight = QFont::Normal, double tracking = 0);
QFont monospacedFont(double base, QFont::Weight weight = QFont::Normal, double tracking = 0);

// The lines a text takes at a width, broken at word boundaries; a word wider than the width is broken
// anywhere, or, with `keepWords`, stands on a line of its own that is wider than the width.
QStringList wrap(const QString& text, const QFont& font, double width, bool keepWords = false);

// White at an opacity.
QColor white(double opacity);

// The whole points that hold a length (a hair above a whole number still counts as that number).
int ceiling(double value);

} // namespace ModelTableLayout

// A filter chip: its title on a small rounded rectangle, filled with the accent while selected.
class FilterChip final : public QAbstractButton {
public:
    FilterChip(const QString& title, std::function<bool()> isSelected, std::function<void()> action,
               QWidget* parent = nullptr);

    bool isSelectedNow() const { return m_isSelected && m_isSelected(); }
    QFont titleFont() const;

    struct Look {
        QColor fill;
        QColor border;
        QColor title;
    };
    static Look look(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> m_isSelected;
};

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

// A thin line across the full width in the second colour at 0.25.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The neon button look for the trailing slot (92 points at the normal text size, grown with the text): a
// title that does not fit on one line there wraps onto more lines, centred, instead of being cut; a word
// too wide for the kit's margins narrows them (to 4 points a side) before it is broken.
class SlotButtonStyle final : public NeonButtonStyle {
public:
    // `maximumWidth` at the normal text size.
    SlotButtonStyle(std::function<Color()> tint, int maximumWidth);

    QStringList titleLines(const QString& title) const;
    // The slot's width at the text size now.
    int maximumWidth() const;
    // The title's lines and the margin left and right of them.
    struct Title {
        QStringList lines;
        double width = 0;
        double margin = 0;
    };
    Title title(const QString& text) const;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

private:
    int m_maximumWidth;
};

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
