#include "settings/cards/LanguagePicker.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "settings/frame/ScrollIndicatorStyle.h"

namespace orvane {

namespace {

constexpr int kSpacing = 6;
constexpr int kRowInset = 4;
constexpr int kSideMargin = 10, kEdgeMargin = 5; // the neon button's
constexpr int kFieldSide = 8, kFieldEdge = 5;
constexpr double kFieldRadius = 4;

// The checkmark, about `size` points across, centred on (0, 0), as a stroked outline.
QPainterPath checkmark(double size)
{
    QPainterPath line;
    line.moveTo(-0.42 * size, 0.02 * size);
    line.lineTo(-0.12 * size, 0.32 * size);
    line.lineTo(0.42 * size, -0.32 * size);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1.2, 0.2 * size));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

// A symbol of the kit drawn in a colour at a base size, sized by the text scale.
class Symbol final : public QWidget {
public:
    Symbol(std::string name, double base, KitLabel::ThemeColor color, QWidget* parent)
        : QWidget(parent), m_name(std::move(name)), m_base(base), m_color(std::move(color))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setName(std::string name)
    {
        m_name = std::move(name);
        update();
    }
    const std::string& name() const { return m_name; }
    QSize sizeHint() const override
    {
        const QSizeF box = KitSymbols::size(m_name, m_scale.size(m_base));
        return {KitStyle::ceiling(box.width()), KitStyle::ceiling(box.height())};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(QRectF(rect()).center());
        painter.fillPath(KitSymbols::path(m_name, m_scale.size(m_base)), m_color(WindowTheme::themeOf(this)));
    }

private:
    std::string m_name;
    double m_base;
    KitLabel::ThemeColor m_color;
    TextScale m_scale;
};

// The search field's surface: black at 0.45 in a rounded rectangle with a faint accent border.
class FieldSurface final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Palette theme = WindowTheme::themeOf(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(toQColor(Neon::accent(theme), 0.3), 1));
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45f));
        painter.drawRoundedRect(area, kFieldRadius - 0.5, kFieldRadius - 0.5);
    }
};

QFont monospaced(const TextScale& scale, double base, QFont::Weight weight = QFont::Normal)
{
    return KitStyle::monospacedFont(scale.size(base), weight);
}

} // namespace

LanguageRow::LanguageRow(std::string title, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_title(std::move(title)), m_selected(selected)
{
    setAccessibleName(QString::fromStdString(m_title));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont LanguageRow::titleFont() const
{
    return monospaced(m_scale, 11);
}

QColor LanguageRow::titleColor() const
{
    return m_selected ? toQColor(Neon::accent(WindowTheme::themeOf(this))) : KitStyle::white93(0.9);
}

QSize LanguageRow::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    return {KitStyle::ceiling(metrics.horizontalAdvance(QString::fromStdString(m_title))) + kSpacing + m_scale.size(9),
            KitStyle::ceiling(metrics.height()) + 2 * kRowInset};
}

QSize LanguageRow::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void LanguageRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Palette theme = WindowTheme::themeOf(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const int mark = m_scale.size(9);
    const QRectF text = QRectF(rect()).adjusted(0, kRowInset, -(mark + kSpacing), -kRowInset);
    painter.setFont(font);
    painter.setPen(titleColor());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(QString::fromStdString(m_title), Qt::ElideRight, text.width()));
    if (m_selected) {
        painter.translate(width() - mark / 2.0, height() / 2.0);
        painter.fillPath(checkmark(mark), toQColor(Neon::accent(theme)));
    }
    if (hasFocus())
        ThemeStyle::drawFocusMark(painter, QRectF(rect()), 3, false, theme);
}

LanguagePicker::LanguagePicker(Binding<std::string> selection, Binding<bool> autoDetect, QWidget* parent)
    : QWidget(parent), m_selection(std::move(selection)), m_auto(std::move(autoDetect))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    // The button: the neon look behind a row of its own, the label and the chevron.
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("languageButton"));
    ThemeStyle::setButtonLook(m_button, ThemeStyle::ButtonLook::neonAccent);
    auto* inside = new QHBoxLayout(m_button);
    inside->setContentsMargins(kSideMargin, kEdgeMargin, kSideMargin, kEdgeMargin);
    inside->setSpacing(kSpacing);
    m_label = new KitLabel(
        {}, {11, QFont::Medium, KitLabel::Design::monospaced, 0},
        [button = m_button] { return button->isDown() ? QColor(Qt::black) : KitStyle::white93(); }, m_button);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    inside->addWidget(m_label, 1);
    m_chevron = new Symbol(
        "chevron.down", 9, [](Palette theme) { return toQColor(Neon::accent(theme), 0.8); }, m_button);
    inside->addWidget(m_chevron);
    m_button->setFixedWidth(listWidth + 2 * kSideMargin);
    m_button->setMinimumHeight(inside->sizeHint().height());
    QObject::connect(m_button, &QPushButton::clicked, this, [this] { toggle(); });
    QObject::connect(m_button, &QPushButton::pressed, m_label, [this] { m_label->update(); });
    QObject::connect(m_button, &QPushButton::released, m_label, [this] { m_label->update(); });
    column->addWidget(m_button, 0, Qt::AlignLeft);

    // The list, while open: the search field over the scrolling rows.
    m_list = new QWidget(this);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(kSpacing);
    auto* surface = new FieldSurface(m_list);
    surface->setFixedWidth(listWidth);
    auto* field = new QHBoxLayout(surface);
    field->setContentsMargins(kFieldSide, kFieldEdge, kFieldSide, kFieldEdge);
    m_search = new QLineEdit(surface);
    m_search->setObjectName(QStringLiteral("languageSearch"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search languages"));
    m_search->setFont(monospaced(TextScale{}, 11));
    QPalette colors = m_search->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, KitStyle::white93());
    colors.setColor(QPalette::PlaceholderText, toQColor(Neon::muted(WindowTheme::themeOf(this))));
    m_search->setPalette(colors);
    field->addWidget(m_search);
    list->addWidget(surface, 0, Qt::AlignLeft);
    QObject::connect(m_search, &QLineEdit::textEdited, this,
                     [this](const QString& text) { setQuery(text.toStdString()); });

    m_scroll = new QScrollArea(m_list);
    m_scroll->setFixedSize(listWidth, listHeight);
    ScrollIndicatorStyle::applyTo(*m_scroll);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_empty = new KitLabel(
        QStringLiteral("No on-device model for that language."), {10, QFont::Normal, KitLabel::Design::monospaced, 0},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, rows);
    m_empty->setContentsMargins(0, 6, 0, 6);
    m_scroll->setWidget(rows);
    list->addWidget(m_scroll, 0, Qt::AlignLeft);
    m_list->hide();
    column->addWidget(m_list);

    // While automatic detection is chosen the label needs no list; otherwise it is built when shown.
    if (m_auto.get())
        m_label->setText(QString::fromStdString(currentLabel()));
}

std::vector<LanguageList::Entry> LanguagePicker::filtered() const
{
    return LanguageList::filtered(locales(), m_query);
}

std::string LanguagePicker::currentLabel() const
{
    const bool autoDetect = m_auto.get();
    if (autoDetect)
        return LanguageList::currentLabel({}, true, {});
    return LanguageList::currentLabel(locales(), false, m_selection.get());
}

void LanguagePicker::setQuery(std::string query)
{
    if (query == m_query)
        return;
    m_query = std::move(query);
    if (m_search->text().toStdString() != m_query)
        m_search->setText(QString::fromStdString(m_query));
    if (m_open)
        rebuildRows();
}

void LanguagePicker::toggle()
{
    m_open = !m_open;
    if (m_open)
        rebuildRows();
    m_list->setVisible(m_open);
    refresh();
}

void LanguagePicker::chooseAuto()
{
    m_auto.set(true);
    m_open = false;
    m_list->hide();
    refresh();
}

void LanguagePicker::choose(const std::string& id)
{
    m_auto.set(false);
    m_selection.set(id);
    m_open = false;
    m_list->hide();
    refresh();
}

void LanguagePicker::refresh()
{
    m_label->setText(QString::fromStdString(currentLabel()));
    static_cast<Symbol*>(m_chevron)->setName(m_open ? "chevron.up" : "chevron.down");
    if (m_open)
        rebuildRows();
}

void LanguagePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void LanguagePicker::rebuildRows()
{
    for (LanguageRow* row : m_rows) {
        row->hide();
        row->deleteLater(); // a row may be in the middle of its own tap
    }
    m_rows.clear();
    m_rowsLayout->removeWidget(m_empty);
    while (QLayoutItem* item = m_rowsLayout->takeAt(0))
        delete item;

    QWidget* rows = m_scroll->widget();
    const bool autoDetect = m_auto.get();
    auto* detect = new LanguageRow("Auto-detect (recommended)", autoDetect, rows);
    QObject::connect(detect, &QAbstractButton::clicked, this, [this] { chooseAuto(); });
    m_rows.push_back(detect);
    const auto entries = filtered();
    for (const auto& entry : entries) {
        auto* row = new LanguageRow(entry.name, !autoDetect && m_selection.get() == entry.id, rows);
        QObject::connect(row, &QAbstractButton::clicked, this, [this, id = entry.id] { choose(id); });
        m_rows.push_back(row);
    }
    for (LanguageRow* row : m_rows) {
        m_rowsLayout->addWidget(row);
        row->show();
    }
    m_empty->setVisible(entries.empty());
    if (entries.empty())
        m_rowsLayout->addWidget(m_empty);
    m_rowsLayout->addStretch(1);
}

} // namespace orvane
