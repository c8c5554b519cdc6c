#include "foundations/kit/ChipPicker.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "foundations/Neon.h"
#include "foundations/kit/Glow.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/Underlay.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {

constexpr double kRadius = 9;
constexpr int kSideMargin = 10, kEdgeMargin = 6;
constexpr int kGlyphGap = 5;
constexpr int kSpacing = 6;
constexpr double kGlowRadius = 7;
constexpr int kDurationMs = 120;

QPainterPath chipShape(const QRectF& rect, double inset = 0)
{
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kRadius - inset, kRadius - inset);
    return shape;
}

} // namespace

// One chip: a checkable button without chrome; the picker sizes and paints it and hears its pointer.
class Chip final : public QAbstractButton {
public:
    Chip(ChipPicker& picker, int index) : QAbstractButton(&picker), m_picker(picker), m_index(index)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        const auto& item = picker.items()[static_cast<std::size_t>(index)];
        setAccessibleName(QString::fromStdString(item.title));
        QObject::connect(this, &QAbstractButton::clicked, &picker, [this] { m_picker.tapped(m_index); });
    }
    QSize sizeHint() const override { return m_picker.chipSize(m_index); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The checked state shows the selection; the binding, not a click, changes it.
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override { return chipShape(QRectF(rect())).contains(QPointF(pos)); }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        m_picker.entered(m_index);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        m_picker.left(m_index);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_picker.paintChip(painter, m_index, QRectF(rect()), m_picker.selectedness(m_index));
        if (hasFocus())
            ThemeStyle::drawFocusMark(painter, QRectF(rect()), std::min(width(), height()) / 2.0,
                                      m_picker.selectedIndex() == m_index, WindowTheme::themeOf(this));
    }

private:
    ChipPicker& m_picker;
    int m_index;
};

namespace {

// Assistive technology sees a chip as a button (Qt would call a checkable button a check box) that is
// checked while selected; pressing it taps the chip.
class ChipAccessible final : public QAccessibleWidget {
public:
    explicit ChipAccessible(QAbstractButton* chip) : QAccessibleWidget(chip, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? button()->accessibleName() : QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            button()->click();
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* chipAccessible(const QString&, QObject* object)
{
    if (auto* chip = dynamic_cast<Chip*>(object))
        return new ChipAccessible(chip);
    return nullptr;
}

} // namespace

// The glow of one chip, kept while its size, resolution, colour and hover stay the same.
struct ChipPicker::GlowCache {
    QSize size;
    double resolution = 0;
    QRgb color = 0;
    bool hovered = false;
    int titleSize = 0;
    QImage image;
};

ChipPicker::ChipPicker(std::vector<Item> items, IndexBinding selection, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_selection(std::move(selection)), m_glows(m_items.size())
{
    static const bool accessible = [] {
        QAccessible::installFactory(chipAccessible);
        return true;
    }();
    (void)accessible;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    for (int i = 0; i < count(); ++i) {
        auto* chip = new Chip(*this, i);
        m_chips.push_back(chip);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }

    m_animation = new QVariantAnimation(this);
    m_animation->setObjectName(QStringLiteral("chipSelection"));
    m_animation->setDuration(kDurationMs);
    m_animation->setEasingCurve(KitStyle::easeOut());
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        for (QAbstractButton* chip : m_chips)
            chip->update();
        if (m_underlay)
            m_underlay->update();
    });

    m_underlay = new Underlay(*this, Glow::reach(kGlowRadius), [this](QPainter& painter) { paintGlows(painter); });
    m_shown = selectedIndex();
    sync();
}

ChipPicker::~ChipPicker()
{
    delete m_underlay.data();
}

int ChipPicker::selectedIndex() const
{
    const int index = m_selection.get ? m_selection.get() : -1;
    return index >= 0 && index < count() ? index : -1;
}

QAbstractButton* ChipPicker::chip(int index) const
{
    return index >= 0 && index < count() ? m_chips[static_cast<std::size_t>(index)] : nullptr;
}

void ChipPicker::refresh()
{
    sync();
}

void ChipPicker::setTextScale(std::optional<double> fixed)
{
    m_scale.fixed = fixed;
    for (QAbstractButton* chip : m_chips)
        chip->updateGeometry();
    update();
}

QFont ChipPicker::titleFont(bool selected) const
{
    return KitStyle::systemFont(m_scale.size(11.5), selected ? QFont::DemiBold : QFont::Normal);
}

QFont ChipPicker::glyphFont() const
{
    return KitStyle::systemFont(m_scale.size(12), QFont::DemiBold);
}

ChipPicker::ChipLook ChipPicker::look(bool selected, bool hovered, Palette theme)
{
    const Color accent = Neon::accent(theme);
    ChipLook look;
    look.layer = KitStyle::white(hovered ? 0.07 : 0.04);
    look.fill = toQColor(accent, selected ? 0.16 : 0);
    look.border = selected ? toQColor(accent, 0.75) : KitStyle::white(hovered ? 0.18 : 0.09);
    look.glow = toQColor(accent, selected ? 0.28 : 0);
    look.label = selected ? KitStyle::white93() : toQColor(Neon::muted(theme));
    look.glyphOpacity = selected ? 1 : 0.65;
    look.semibold = selected;
    return look;
}

ChipPicker::ChipLook ChipPicker::look(int index) const
{
    return look(index >= 0 && index == selectedIndex(), m_hovered == index, WindowTheme::themeOf(this));
}

void ChipPicker::tapped(int index)
{
    if (m_selection.set)
        m_selection.set(index);
    sync();
}

void ChipPicker::sync()
{
    const int now = selectedIndex();
    if (now != m_shown) {
        m_from = m_shown;
        m_shown = now;
        m_animation->stop();
        if (isVisible()) {
            m_progress = 0;
            m_animation->start();
        } else {
            m_progress = 1;
        }
    }
    for (int i = 0; i < count(); ++i) {
        QAbstractButton* chip = m_chips[static_cast<std::size_t>(i)];
        chip->setChecked(i == now);
        chip->updateGeometry(); // the selected title is semibold, so wider
        chip->update();
    }
    if (m_underlay)
        m_underlay->update();
}

void ChipPicker::entered(int index)
{
    m_hovered = index;
    for (QAbstractButton* chip : m_chips)
        chip->update();
    if (m_underlay)
        m_underlay->update();
}

void ChipPicker::left(int index)
{
    // A pointer that went straight on to a neighbour has entered it already: keep that one.
    if (m_hovered != index)
        return;
    m_hovered.reset();
    if (QAbstractButton* chip = this->chip(index))
        chip->update();
    if (m_underlay)
        m_underlay->update();
}

double ChipPicker::selectedness(int index) const
{
    const int now = selectedIndex();
    const bool animating = m_animation->state() == QAbstractAnimation::Running && now == m_shown;
    if (!animating)
        return index == now ? 1 : 0;
    if (index == now)
        return m_progress;
    if (index == m_from)
        return 1 - m_progress;
    return 0;
}

QSize ChipPicker::chipSize(int index) const
{
    const Item& item = m_items[static_cast<std::size_t>(index)];
    const QFontMetricsF title(titleFont(index == selectedIndex()));
    double width = title.horizontalAdvance(QString::fromStdString(item.title));
    double height = title.height();
    if (item.symbol) {
        const QFontMetricsF glyph(glyphFont());
        width += glyph.horizontalAdvance(QString::fromStdString(*item.symbol)) + kGlyphGap;
        height = std::max(height, glyph.height());
    }
    return {KitStyle::ceiling(width) + 2 * kSideMargin, KitStyle::ceiling(height) + 2 * kEdgeMargin};
}

void ChipPicker::paintChip(QPainter& painter, int index, const QRectF& rect, double selected) const
{
    const bool hovered = m_hovered == index;
    const Palette theme = WindowTheme::themeOf(this);
    const ChipLook off = look(false, hovered, theme), on = look(true, hovered, theme);
    using KitStyle::mix;

    painter.fillPath(chipShape(rect), off.layer);
    painter.fillPath(chipShape(rect), mix(off.fill, on.fill, selected));
    painter.setPen(QPen(mix(off.border, on.border, selected), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chipShape(rect, 0.5));

    const Item& item = m_items[static_cast<std::size_t>(index)];
    const QColor label = mix(off.label, on.label, selected);
    double x = rect.left() + kSideMargin;
    const double middle = rect.center().y();
    if (item.symbol) {
        const QFont font = glyphFont();
        const QFontMetricsF metrics(font);
        const QString glyph = QString::fromStdString(*item.symbol);
        QColor color = label;
        color.setAlphaF(color.alphaF() * static_cast<float>(off.glyphOpacity + (on.glyphOpacity - off.glyphOpacity) *
                                                                                   std::clamp(selected, 0.0, 1.0)));
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), glyph);
        x += metrics.horizontalAdvance(glyph) + kGlyphGap;
    }
    const QFont font = titleFont(index == selectedIndex());
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(label);
    painter.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), QString::fromStdString(item.title));
}

// Beneath the chips: the glow of the selected chip (and, while the selection moves, of the one it left).
void ChipPicker::paintGlows(QPainter& painter)
{
    const double resolution = Glow::resolution(painter);
    const QColor color = look(true, false, WindowTheme::themeOf(this)).glow;
    for (int i = 0; i < count(); ++i) {
        const double selected = selectedness(i);
        QAbstractButton* chip = m_chips[static_cast<std::size_t>(i)];
        if (selected <= 0 || !chip->isVisibleTo(this))
            continue;
        GlowCache& cache = m_glows[static_cast<std::size_t>(i)];
        const bool hovered = m_hovered == i;
        const int titleSize = titleFont(true).pixelSize();
        if (cache.image.isNull() || cache.size != chip->size() || cache.resolution != resolution ||
            cache.color != color.rgba() || cache.hovered != hovered || cache.titleSize != titleSize) {
            const QRectF rect(QPointF(0, 0), QSizeF(chip->size()));
            cache = GlowCache{chip->size(), resolution, color.rgba(), hovered, titleSize, {}};
            cache.image =
                Glow::shadowImage(rect, kGlowRadius, color, resolution, [&](QPainter& p) { paintChip(p, i, rect, 1); });
        }
        painter.save();
        painter.setOpacity(selected);
        const QRectF rect(chip->geometry());
        painter.drawImage(Glow::shadowTarget(rect, kGlowRadius, cache.image, resolution), cache.image);
        painter.restore();
    }
}

} // namespace orvane
