#include "settings/cards/DictionaryEditor.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "settings/cards/DictionaryEditing.h"
#include "settings/controls/ArrowGlyph.h"
#include "settings/controls/TextField.h"
#include "settings/frame/ScrollIndicatorStyle.h"

namespace orvane {

namespace {

// The scrolling area of the rules: as tall as its rows up to a limit (about ten rows), beyond which
// they scroll.
class RulesScroll : public QScrollArea {
public:
    explicit RulesScroll(QWidget* parent) : QScrollArea(parent)
    {
        ScrollIndicatorStyle::applyTo(*this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(content, TextScale{}.size(kLimit))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

private:
    static constexpr double kLimit = 330;
};

} // namespace

// The rules' rows. Every row has the height of the first one made, so the position of a rule's row follows
// from its index: only the rows in the part of the list on screen are made, and they are reused as the
// list scrolls. The list is as tall as all its rows would be.
class DictionaryEditor::Rows : public QWidget {
public:
    struct Row {
        QWidget* line = nullptr;
        KitLabel* heard = nullptr;
        KitLabel* replace = nullptr;
        QPushButton* remove = nullptr;
        int index = -1; // the rule shown; -1 while the row is spare
    };

    Rows(DictionaryEditor* editor, QScrollArea* scroll) : m_editor(editor), m_scroll(scroll)
    {
        setAutoFillBackground(false); // the card shows through
        make(); // the first row: its height is every row's, and it holds the rows' place in the Tab order
        scroll->setWidget(this);
        scroll->hide();
    }

    void setRules(const std::vector<DictionaryRule>* rules)
    {
        m_rules = rules;
        m_forced = -1;
        m_scroll->setVisible(count() > 0);
        updateGeometry();
        m_scroll->updateGeometry();
        for (const auto& row : m_pool)
            if (row->index >= count())
                spare(*row);
            else if (row->index >= 0)
                bind(*row, row->index);
        place();
    }

    int count() const { return m_rules ? static_cast<int>(m_rules->size()) : 0; }
    int made() const
    {
        int n = 0;
        for (const auto& row : m_pool)
            n += row->index >= 0;
        return n;
    }
    Row* row(int index) const
    {
        for (const auto& row : m_pool)
            if (row->index == index)
                return row.get();
        return nullptr;
    }

    void bringOnScreen(int index)
    {
        if (index < 0 || index >= count())
            return;
        if (m_scroll)
            m_scroll->ensureVisible(0, index * step() + rowHeight() / 2, 0, rowHeight() / 2 + 1);
        place();
        if (!row(index)) { // the list not laid out yet, or not shown
            m_forced = index;
            place();
        }
    }

    QSize sizeHint() const override
    {
        const int n = count();
        return {m_pool.front()->line->sizeHint().width(), n > 0 ? n * step() - kSpacing : 0};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    void moveEvent(QMoveEvent* event) override // scrolled
    {
        QWidget::moveEvent(event);
        place();
    }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The second press of a double click on REMOVE: the rule that row showed is gone already.
        return event->type() == QEvent::MouseButtonDblClick && qobject_cast<QPushButton*>(watched);
    }

private:
    static constexpr int kSpacing = 8;

    int rowHeight() const { return std::max(m_pool.front()->line->sizeHint().height(), 1); }
    int step() const { return rowHeight() + kSpacing; }

    Row& make()
    {
        auto row = std::make_unique<Row>();
        row->line = new QWidget(this);
        auto* layout = new QHBoxLayout(row->line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        row->heard = new KitLabel(
            {}, {11, QFont::Normal, KitLabel::Design::monospaced, 0},
            [](Palette theme) { return toQColor(Neon::third(theme), 0.9); }, row->line);
        row->heard->setFixedWidth(TextScale{}.size(150));
        layout->addWidget(row->heard);
        layout->addWidget(new ArrowGlyph(row->line));
        row->replace = new KitLabel(
            {}, {11, QFont::Normal, KitLabel::Design::monospaced, 0}, [] { return KitStyle::white93(); }, row->line);
        row->replace->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout->addWidget(row->replace, 1);
        row->remove = new QPushButton(QStringLiteral("REMOVE"), row->line);
        ThemeStyle::setButtonLook(row->remove, ThemeStyle::ButtonLook::neonAccent);
        row->remove->installEventFilter(this);
        connect(row->remove, &QPushButton::clicked, this, [this, shown = row.get()] {
            if (shown->index >= 0)
                m_editor->remove(shown->index);
        });
        layout->addWidget(row->remove);
        row->line->hide();
        if (!m_pool.empty())
            QWidget::setTabOrder(m_pool.front()->remove, row->remove);
        m_pool.push_back(std::move(row));
        return *m_pool.back();
    }

    void bind(Row& row, int index)
    {
        const DictionaryRule& rule = (*m_rules)[static_cast<std::size_t>(index)];
        row.index = index;
        const QString heard = QString::fromStdString(rule.heard), replace = QString::fromStdString(rule.replace);
        if (row.heard->text() != heard)
            row.heard->setText(heard);
        if (row.replace->text() != replace)
            row.replace->setText(replace);
    }

    static void spare(Row& row)
    {
        row.index = -1;
        row.line->hide();
    }

    // This list's part that the scrolling area shows.
    QRect visibleArea() const
    {
        const QWidget* viewport = parentWidget();
        return viewport ? rect() & viewport->rect().translated(-pos()) : rect();
    }

    // Makes the rows of the visible part and one beyond each edge, and spares the others (but the one with
    // the keyboard focus, which stays until the focus leaves it).
    void place()
    {
        if (m_placing || !m_rules || !isVisible())
            return;
        m_placing = true;
        const int n = count();
        const int height = rowHeight(), every = step();
        const QRect area = visibleArea();
        int first = 0, last = -1;
        if (!area.isEmpty() && n > 0) {
            first = std::max(0, area.top() / every - 1);
            last = std::min(n - 1, area.bottom() / every + 1);
        }
        const QWidget* focused = QApplication::focusWidget();
        const auto wanted = [&](int index) { return (index >= first && index <= last) || index == m_forced; };
        for (const auto& row : m_pool)
            if (row->index >= 0 && !wanted(row->index) && !(focused && row->line->isAncestorOf(focused)))
                spare(*row);
        const auto makeRow = [&](int index) {
            if (index < 0 || index >= n || row(index))
                return;
            Row* free = nullptr;
            for (const auto& row : m_pool)
                if (row->index < 0) {
                    free = row.get();
                    break;
                }
            bind(free ? *free : make(), index);
        };
        for (int index = first; index <= last; ++index)
            makeRow(index);
        makeRow(m_forced);

        std::vector<Row*> shown;
        for (const auto& row : m_pool)
            if (row->index >= 0) {
                row->line->setGeometry(0, row->index * every, width(), height);
                row->line->show();
                shown.push_back(row.get());
            }
        // Tab goes through the rows in list order, then to the add row.
        std::sort(shown.begin(), shown.end(), [](const Row* a, const Row* b) { return a->index < b->index; });
        for (std::size_t i = 1; i < shown.size(); ++i)
            QWidget::setTabOrder(shown[i - 1]->remove, shown[i]->remove);
        QWidget::setTabOrder(shown.empty() ? m_pool.front()->remove : shown.back()->remove, m_editor->m_heardField);
        m_placing = false;
    }

    DictionaryEditor* m_editor;
    QScrollArea* m_scroll;
    const std::vector<DictionaryRule>* m_rules = nullptr;
    std::vector<std::unique_ptr<Row>> m_pool; // every row made; the first is never dropped
    int m_forced = -1;                        // a row asked for that the visible part does not hold
    bool m_placing = false;
};

DictionaryEditor::DictionaryEditor(Binding<std::vector<DictionaryRule>> rules, Actions actions, QWidget* parent)
    : QWidget(parent), m_rules(std::move(rules)), m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* list = new RulesScroll(this);
    m_rows = new Rows(this, list);
    column->addWidget(list);

    auto* adding = new QHBoxLayout;
    adding->setSpacing(8);
    m_heardField = new TextField("it hears", Binding<std::string>::to(m_heard), TextField::Look::boxed, this);
    m_heardField->setFixedWidth(TextScale{}.size(150));
    adding->addWidget(m_heardField);
    adding->addWidget(new ArrowGlyph(this));
    m_replaceField = new TextField("write this", Binding<std::string>::to(m_replace), TextField::Look::boxed, this);
    adding->addWidget(m_replaceField, 1);
    m_add = new QPushButton(QStringLiteral("ADD"), this);
    ThemeStyle::setButtonLook(m_add, ThemeStyle::ButtonLook::neonAccent);
    connect(m_add, &QPushButton::clicked, this, [this] { add(); });
    adding->addWidget(m_add);
    column->addLayout(adding);

    refresh();
}

DictionaryEditor::~DictionaryEditor() = default;

void DictionaryEditor::refresh()
{
    auto rules = m_rules.get();
    if (m_shown == rules)
        return;
    m_shown = std::move(rules);
    m_rows->setRules(&*m_shown);
}

void DictionaryEditor::add()
{
    const auto rule = DictionaryEditing::ruleFrom(m_heard, m_replace);
    if (!rule || !m_actions.add)
        return;
    if (m_actions.add(*rule)) {
        m_heard.clear();
        m_replace.clear();
        m_heardField->refresh();
        m_replaceField->refresh();
    }
}

void DictionaryEditor::remove(int row)
{
    if (!m_shown || row < 0 || static_cast<std::size_t>(row) >= m_shown->size() || !m_actions.remove)
        return;
    // The row's own rule, not its position: the owner finds it in the file as it is now. A copy, as the
    // action shows the list again.
    const DictionaryRule rule = (*m_shown)[static_cast<std::size_t>(row)];
    m_actions.remove(rule);
}

int DictionaryEditor::rowCount() const
{
    return m_rows->count();
}

int DictionaryEditor::rowsMade() const
{
    return m_rows->made();
}

void DictionaryEditor::showRow(int row)
{
    m_rows->bringOnScreen(row);
}

KitLabel* DictionaryEditor::heardText(int row)
{
    showRow(row);
    const Rows::Row* made = m_rows->row(row);
    return made ? made->heard : nullptr;
}

KitLabel* DictionaryEditor::replaceText(int row)
{
    showRow(row);
    const Rows::Row* made = m_rows->row(row);
    return made ? made->replace : nullptr;
}

QPushButton* DictionaryEditor::removeButton(int row)
{
    showRow(row);
    const Rows::Row* made = m_rows->row(row);
    return made ? made->remove : nullptr;
}

} // namespace orvane
