#include "models/browser/ModelTableView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/WindowTheme.h"
#include "models/browser/ColumnTitle.h"
#include "models/browser/FilterChip.h"
#include "models/browser/ModelRow.h"
#include "models/browser/ModelTableLayout.h"
#include "models/browser/SlotButtonStyle.h"

namespace orvane {

namespace {

using Column = ModelTable::Column;
using Filter = ModelTable::Filter;
using ModelTableLayout::qs;

constexpr std::string_view noteText =
    "RTF is seconds of work per second of audio: 0.2 means a one-minute dictation is ready in about twelve "
    "seconds, and anything under 1 is faster than real time. A blank cell was never measured here — it is not a "
    "zero.";

// A thin line across the full width in the second colour at 0.25.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette theme = WindowTheme::themeOf(this);
    painter.fillRect(rect(), toQColor(Neon::second(theme), 0.25));
}

} // namespace

ModelTableView::ModelTableView(EngineRole role, Binding<std::string> selected,
                               std::function<void(const std::string&)> onSelect, QWidget* parent)
    : QWidget(parent), m_model(ModelTable::create(role, std::move(selected), std::move(onSelect)))
{
    m_downloadStyle =
        new SlotButtonStyle([](Palette theme) { return Neon::second(theme); }, ModelTableLayout::slotWidth);
    m_downloadStyle->setParent(this);
    m_activateStyle =
        new SlotButtonStyle([](Palette theme) { return Neon::accent(theme); }, ModelTableLayout::slotWidth);
    m_activateStyle->setParent(this);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);

    // The header: the filter chips, then the column titles.
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (const Filter filter : allCases<Filter>()) {
        auto* chip = new FilterChip(
            qs(ModelTable::title(filter)), [this, filter] { return m_model->state().filter == filter; },
            [this, filter] { m_model->setFilter(filter); }, this);
        chip->setObjectName(QStringLiteral("filter-") + qs(caseName(filter)));
        m_chips[static_cast<std::size_t>(filter)] = chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    header->addLayout(chips);
    auto* titles = new TitleRow(*m_model, this);
    for (const Column column : allCases<Column>()) {
        QAbstractButton* title = titles->title(column);
        title->setObjectName(QStringLiteral("sort-") + qs(caseName(column)));
        m_titles[static_cast<std::size_t>(column)] = title;
    }
    header->addWidget(titles);
    body->addLayout(header);

    body->addWidget(new Divider(this));

    auto* rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    m_empty = new QWidget(rows);
    m_empty->setObjectName(QStringLiteral("empty"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 8, 0, 8);
    emptyLayout->addWidget(new KitLabel(
        QStringLiteral("Nothing in this list matches that filter."), {10, QFont::Normal, KitLabel::Design::system, 0},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, m_empty));
    m_rowsLayout->addWidget(m_empty);
    body->addWidget(rows);

    m_sources = new QWidget(this);
    m_sources->setObjectName(QStringLiteral("sources"));
    auto* sources = new QVBoxLayout(m_sources);
    sources->setContentsMargins(0, 2, 0, 0);
    sources->setSpacing(3);
    m_sourceNote = new KitLabel(
        QString(), {9.5, QFont::Normal, KitLabel::Design::system, 0},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, m_sources);
    m_sourceNote->setMaximumLines(0);
    m_sourceLines = new KitLabel(
        QString(), {8, QFont::Normal, KitLabel::Design::monospaced, 0},
        [](Palette theme) { return toQColor(Neon::muted(theme), 0.75); }, m_sources);
    m_sourceLines->setMaximumLines(0);
    sources->addWidget(m_sourceNote);
    sources->addWidget(m_sourceLines);
    body->addWidget(m_sources);

    body->addWidget(new Note(std::string(noteText), Note::Tone::secondary, this));
    body->addStretch(1); // a taller frame than the table needs leaves the room below it

    m_model->changed = [this] { sync(); };
    sync();
}

ModelTableView::~ModelTableView()
{
    m_model->changed = nullptr;
    m_model->disappeared();
}

void ModelTableView::refresh()
{
    sync();
}

ModelRow* ModelTableView::row(std::string_view id) const
{
    const auto it =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const ModelRow* row) { return row->engine().id == id; });
    return it == m_rows.end() ? nullptr : *it;
}

std::vector<ModelRow*> ModelTableView::shownRows() const
{
    return m_order;
}

QAbstractButton* ModelTableView::filterChip(Filter filter) const
{
    return m_chips[static_cast<std::size_t>(filter)];
}

QAbstractButton* ModelTableView::columnTitle(Column column) const
{
    return m_titles[static_cast<std::size_t>(column)];
}

void ModelTableView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->appeared();
}

void ModelTableView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_model->disappeared();
}

void ModelTableView::buildRows()
{
    QWidget* container = m_rowsLayout->parentWidget();
    for (const EngineSpec& engine : m_model->state().engines) {
        auto* row = new ModelRow(*this, engine, container);
        row->hide();
        m_rows.push_back(row);
    }
}

void ModelTableView::sync()
{
    const ModelTable::State& state = m_model->state();
    if (m_rows.empty() && !state.engines.empty())
        buildRows();

    const std::vector<const EngineSpec*> rows = state.rows();
    for (const Column column : allCases<Column>())
        m_ranges[static_cast<std::size_t>(column)] = ModelTable::range(rows, column);

    std::vector<ModelRow*> order;
    order.reserve(rows.size());
    for (const EngineSpec* engine : rows)
        order.push_back(row(engine->id));
    if (order != m_order) {
        // The layout holds the listed rows in display order; the others are out of it and hidden.
        for (ModelRow* row : m_order)
            m_rowsLayout->removeWidget(row);
        for (std::size_t i = 0; i < order.size(); ++i)
            m_rowsLayout->insertWidget(static_cast<int>(i), order[i]);
        for (ModelRow* row : m_rows)
            row->setVisible(std::find(order.begin(), order.end(), row) != order.end());
        m_order = std::move(order);
    }
    for (ModelRow* row : m_order)
        row->sync();
    // Before the catalogue is loaded there is nothing to say about the filter.
    m_empty->setVisible(m_order.empty() && !state.engines.empty());

    const std::string selected = m_model->selected();
    if (const EngineSpec* chosen = state.selectedEngine(selected)) {
        m_sourceNote->setText(QString::fromStdString(chosen->note));
        QStringList lines;
        for (const std::string& line : ModelTable::sourceLines(*chosen))
            lines.push_back(QString::fromStdString(line));
        m_sourceLines->setText(lines.join(QStringLiteral("   ·   ")));
        m_sourceLines->setVisible(!lines.isEmpty());
        m_sources->setVisible(true);
    } else {
        m_sources->setVisible(false);
    }

    for (QAbstractButton* chip : m_chips)
        chip->update();
    for (QAbstractButton* title : m_titles) {
        title->updateGeometry();
        title->update();
    }
    // A title that says the browser is busy shows before the step that may block the main loop.
    if (state.busy && state.busy != m_shownBusy && isVisible())
        if (ModelRow* busy = row(*state.busy))
            busy->repaint();
    m_shownBusy = state.busy;
}

} // namespace orvane
