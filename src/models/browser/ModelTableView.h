#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "foundations/kit/Binding.h"
#include "models/browser/ModelTable.h"

class QAbstractButton;
class QVBoxLayout;

namespace orvane {

class KitLabel;
class ModelRow;
class NeonButtonStyle;

// The model browser, as the settings window places it for dictation engines and for rewrite models: the
// filter chips and sortable column titles, a divider, one row per listed engine with its figures coloured
// along the range of the visible rows and its status or download controls, the notes and sources of the
// chosen engine, and an explanatory note. ModelTable holds the state and does the work; this view draws
// it, hands it the clicks, and tells it when it comes on screen and leaves it (its refresh timers run only
// while it is shown).
//
// Colours come from the theme and text sizes from Type::scale() at every paint and layout; a repaint reads
// no file and makes no request. Main thread.
class ModelTableView : public QWidget {
public:
    using Column = ModelTable::Column;
    using Filter = ModelTable::Filter;

    // `selected` is read to mark and describe a row and written when the user picks a row or an activation
    // succeeds; `onSelect` is called with the same id right after each write.
    ModelTableView(EngineRole role, Binding<std::string> selected, std::function<void(const std::string&)> onSelect,
                   QWidget* parent = nullptr);
    ~ModelTableView() override;

    ModelTable& model() const { return *m_model; }
    // After the caller changed the bound value itself: mark and describe the row it names now.
    void refresh();

    // The pieces, for tests: the row of an engine id (null before the catalogue is loaded), the chips and
    // titles, the line shown when nothing matches the filter, and the source block.
    ModelRow* row(std::string_view id) const;
    std::vector<ModelRow*> shownRows() const;
    QAbstractButton* filterChip(Filter filter) const;
    QAbstractButton* columnTitle(Column column) const;
    QWidget* emptyLine() const { return m_empty; }
    QWidget* sourceBlock() const { return m_sources; }
    KitLabel* sourceNote() const { return m_sourceNote; }
    KitLabel* sourceLines() const { return m_sourceLines; }

    // The colour-scale range of each figure column among the rows shown now (index by Column).
    const std::optional<ModelTable::Range>& range(Column column) const
    {
        return m_ranges[static_cast<std::size_t>(column)];
    }
    // The button looks of the repository rows: DOWNLOAD in the second colour, ACTIVATE in the accent.
    NeonButtonStyle* downloadStyle() const { return m_downloadStyle; }
    NeonButtonStyle* activateStyle() const { return m_activateStyle; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    void buildRows();

    std::shared_ptr<ModelTable> m_model;
    NeonButtonStyle* m_downloadStyle = nullptr;
    NeonButtonStyle* m_activateStyle = nullptr;
    std::array<QAbstractButton*, 4> m_chips{};
    std::array<QAbstractButton*, 7> m_titles{};
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<ModelRow*> m_rows;  // in catalogue order
    std::vector<ModelRow*> m_order; // the listed rows, as the layout holds them
    QWidget* m_empty = nullptr;
    QWidget* m_sources = nullptr;
    KitLabel* m_sourceNote = nullptr;
    KitLabel* m_sourceLines = nullptr;
    std::array<std::optional<ModelTable::Range>, 7> m_ranges;
    std::optional<std::string> m_shownBusy;
};

} // namespace orvane
