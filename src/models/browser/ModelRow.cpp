// One row of the browser: its looks, its layout, its tooltips and its click.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>

#include "dictation/DictationController.h"
#include "foundations/Neon.h"
#include "foundations/kit/Glow.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "models/browser/MetricScale.h"
#include "models/browser/ModelRow.h"
#include "models/browser/ModelTableLayout.h"
#include "models/browser/ModelTableView.h"
#include "models/browser/SlotButtonStyle.h"

namespace orvane {

namespace {

using namespace ModelTableLayout;
using Control = ModelTable::Control;

constexpr int markSide = 10;
constexpr double markDot = 4.5;
constexpr double markGlow = 4;
constexpr int markGap = 8;
constexpr int minimumSpace = 4;
constexpr double barHeight = 1.5;
constexpr double progressBarHeight = 4;
constexpr int errorGap = 3;
constexpr int progressGap = 3;

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath shape;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, color);
}

// A text at the trailing edge of `area`, vertically centred on `middle`.
void drawTrailing(QPainter& painter, const QFont& font, const QColor& color, const QString& text, double right,
                  double middle)
{
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(right - metrics.horizontalAdvance(text), middle - metrics.height() / 2 + metrics.ascent()),
                     text);
}

// What many rows draw alike (the selection mark with its glow, a chip's outline), drawn once per look
// and size and kept as an image: antialiased outlines cost the most of a repaint. Main thread.
class PictureCache {
public:
    static const QImage& get(const QString& key, QSizeF size, double ratio, const std::function<void(QPainter&)>& draw)
    {
        static std::unordered_map<QString, QImage> pictures;
        const QString full = key + QStringLiteral("@%1x%2x%3").arg(size.width()).arg(size.height()).arg(ratio);
        if (const auto it = pictures.find(full); it != pictures.end())
            return it->second;
        if (pictures.size() > 256) // themes and text sizes come and go; the rows need only a few
            pictures.clear();
        QImage image(QSize(ceiling(size.width() * ratio), ceiling(size.height() * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        return pictures.emplace(full, std::move(image)).first->second;
    }
};

QString keyOf(const QColor& color)
{
    return QString::number(color.rgba64(), 16);
}

} // namespace

ModelRow::ModelRow(ModelTableView& view, const EngineSpec& engine, QWidget* parent)
    : QWidget(parent), m_view(view), m_engine(engine)
{
    setObjectName(QString::fromStdString(engine.id));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
    // Reached with Tab; Space or Return chooses it as a click does.
    setFocusPolicy(Qt::StrongFocus);
    if (engine.repo) {
        const std::string id = engine.id;
        m_download = new QPushButton(this);
        m_download->setObjectName(QStringLiteral("download"));
        m_download->setStyle(view.downloadStyle());
        m_download->setFocusPolicy(Qt::TabFocus);
        connect(m_download, &QPushButton::clicked, this, [this, id] { m_view.model().download(id); });
        m_activate = new QPushButton(this);
        m_activate->setObjectName(QStringLiteral("activate"));
        m_activate->setStyle(view.activateStyle());
        m_activate->setFocusPolicy(Qt::TabFocus);
        connect(m_activate, &QPushButton::clicked, this, [this, id] { m_view.model().activate(id); });
        m_error = new KitLabel(
            QString(), {7, QFont::Normal, KitLabel::Design::monospaced, 0},
            [](Palette theme) { return toQColor(Neon::third(theme)); }, this);
        m_error->setObjectName(QStringLiteral("error"));
        m_error->setMaximumLines(0);
    }
    sync();
}

const ModelTable::State& ModelRow::state() const
{
    return m_view.model().state();
}

// ---- looks ----

bool ModelRow::isMarked() const
{
    return m_view.model().selected() == m_engine.id;
}

bool ModelRow::isSelectable() const
{
    return state().status(m_engine) == EngineStatus::installed;
}

QColor ModelRow::nameColor() const
{
    return isMarked() ? toQColor(Neon::accent(WindowTheme::themeOf(this))) : KitStyle::white93(0.92);
}

QColor ModelRow::vendorColor() const
{
    return toQColor(Neon::muted(WindowTheme::themeOf(this)), 0.8);
}

ModelRow::CellLook ModelRow::cell(Column column) const
{
    CellLook look = cellLook(column);
    look.toolTip = qs(ModelTable::reading(column, look.text.toStdString(), ModelTable::number(m_engine, column)));
    return look;
}

ModelRow::CellLook ModelRow::cellLook(Column column) const
{
    CellLook look;
    const Palette theme = WindowTheme::themeOf(this);
    const auto figure = ModelTable::number(m_engine, column);
    if (!figure) {
        look.text = QStringLiteral("—");
        look.color = toQColor(Neon::muted(theme), 0.5);
    } else {
        look.text = qs(MetricScale::text(caseName(column), *figure));
        const auto& range = m_view.range(column);
        if (!range) {
            look.color = KitStyle::white93(0.95);
        } else {
            const double t = ModelTable::scalePosition(*range, column, *figure);
            const Color colour = Neon::scaleColor(theme, t);
            look.color = toQColor(colour);
            if (t > 0.02) {
                look.bar = t;
                look.barColor = toQColor(colour, 0.8);
            }
        }
    }
    return look;
}

std::optional<ModelRow::ChipLook> ModelRow::statusChip() const
{
    if (m_engine.repo)
        return std::nullopt;
    const Palette theme = WindowTheme::themeOf(this);
    switch (state().status(m_engine)) {
    case EngineStatus::installed:
        return ChipLook{QStringLiteral("READY"), toQColor(Neon::accent(theme))};
    case EngineStatus::installable:
        return ChipLook{QStringLiteral("NOT INSTALLED"), toQColor(Neon::third(theme))};
    case EngineStatus::planned:
        break;
    }
    return ChipLook{QStringLiteral("PLANNED"), toQColor(Neon::muted(theme))};
}

std::optional<ModelTable::Control> ModelRow::control() const
{
    if (!m_engine.repo)
        return std::nullopt;
    return state().control(m_engine);
}

QString ModelRow::progressText() const
{
    return qs(ModelTable::progressLabel(state().install(m_engine)));
}

std::optional<double> ModelRow::progressBar() const
{
    const ModelTable::InstallState* install = state().install(m_engine);
    if (!install || install->total < 1)
        return std::nullopt;
    return ModelTable::progressValue(*install);
}

QFont ModelRow::nameFont() const
{
    return systemFont(11, QFont::DemiBold);
}

QFont ModelRow::vendorFont() const
{
    return systemFont(8.5);
}

QFont ModelRow::cellFont() const
{
    return monospacedFont(10, QFont::Medium);
}

QFont ModelRow::chipFont() const
{
    return monospacedFont(7.5, QFont::Bold, 0.6);
}

QFont ModelRow::activeFont() const
{
    return monospacedFont(8, QFont::Bold, 0.7);
}

QFont ModelRow::progressFont() const
{
    return monospacedFont(8);
}

// ---- state ----

void ModelRow::sync()
{
    if (m_engine.repo) {
        const auto& s = state();
        const Control now = s.control(m_engine);
        m_download->setText(qs(s.downloadTitle(m_engine)));
        m_activate->setText(qs(s.activateTitle(m_engine, DictationActivity::inFlight())));
        m_download->setEnabled(s.buttonsEnabled());
        m_activate->setEnabled(s.buttonsEnabled());
        m_download->setVisible(now == Control::download);
        m_activate->setVisible(now == Control::activate);
        const auto error = now == Control::download || now == Control::activate ? s.errorText(m_engine) : std::nullopt;
        m_error->setText(error ? qs(*error) : QString());
        m_error->setToolTip(WindowTheme::plainToolTip(m_error->text()));
        m_error->setVisible(error.has_value());
    }
    updateGeometry();
    placeChildren();
    update();
}

// ---- geometry ----

int ModelRow::nameBlockHeight() const
{
    const double text = QFontMetricsF(nameFont()).height() + 1 + QFontMetricsF(vendorFont()).height();
    return std::max(markSide, ceiling(text));
}

int ModelRow::cellHeight() const
{
    return ceiling(QFontMetricsF(cellFont()).height() + 1 + barHeight);
}

int ModelRow::slotHeight() const
{
    const auto now = control();
    if (!now)
        return ceiling(QFontMetricsF(chipFont()).height()) + 2 * 2;
    switch (*now) {
    case Control::download:
        return m_download->sizeHint().height();
    case Control::activate:
        return m_activate->sizeHint().height();
    case Control::active:
        return std::max(5, ceiling(QFontMetricsF(activeFont()).height()));
    case Control::progress: {
        const QFont font = progressFont();
        const double label = wrap(progressText(), font, ModelTableLayout::width(Column::status)).size() *
                             QFontMetricsF(font).lineSpacing();
        return ceiling(label + (progressBar() ? progressGap + progressBarHeight : 0));
    }
    }
    return 0;
}

int ModelRow::mainLineHeight() const
{
    return std::max({nameBlockHeight(), cellHeight(), slotHeight()});
}

bool ModelRow::showsError() const
{
    return m_error && !m_error->isHidden();
}

QSize ModelRow::sizeHint() const
{
    int height = inset + mainLineHeight() + inset;
    if (showsError())
        height += errorGap + m_error->heightForWidth(errorWidth);
    return {minimumSizeHint().width(), height};
}

QSize ModelRow::minimumSizeHint() const
{
    int width = 2 * inset + markSide + markGap + minimumSpace;
    for (int i = 1; i < 7; ++i)
        width += ModelTableLayout::width(static_cast<Column>(i)) + spacing;
    return {std::max(width, errorWidth + 2 * inset), 0};
}

QRect ModelRow::mainLine() const
{
    return QRect(0, inset, width(), mainLineHeight());
}

void ModelRow::placeChildren()
{
    if (!m_engine.repo)
        return;
    const QRect line = mainLine();
    const Span slot = spans(width())[static_cast<std::size_t>(Column::status)];
    for (QPushButton* button : {m_download, m_activate}) {
        const QSize size = button->sizeHint();
        button->setGeometry(slot.right() - size.width(), line.top() + (line.height() - size.height()) / 2, size.width(),
                            size.height());
    }
    m_error->setGeometry(slot.right() - errorWidth, line.bottom() + 1 + errorGap, errorWidth,
                         m_error->heightForWidth(errorWidth));
}

void ModelRow::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

// ---- painting ----

QRectF ModelRow::cellTextRect(const QString& text, const QRect& span) const
{
    const QFontMetricsF metrics(cellFont());
    const double height = metrics.height() + 1 + barHeight;
    const double top = span.center().y() + 0.5 - height / 2;
    const double width = metrics.horizontalAdvance(text);
    return {span.right() + 1 - width, top, width, metrics.height()};
}

QRectF ModelRow::chipBox(const QString& text, const QRect& slot) const
{
    const QFontMetricsF metrics(chipFont());
    const double width = std::ceil(metrics.horizontalAdvance(text)) + 2 * 4;
    const double middle = slot.center().y() + 0.5;
    return {slot.right() + 1 - width, std::round(middle - metrics.height() / 2 - 2), width,
            std::ceil(metrics.height()) + 2 * 2};
}

QRectF ModelRow::textRect(Column column) const
{
    const QRect line = mainLine();
    const Span span = spans(width())[static_cast<std::size_t>(column)];
    const QRect area(span.left, line.top(), span.width, line.height());
    if (column == Column::status) {
        if (const auto chip = statusChip())
            return chipBox(chip->text, area);
        for (QPushButton* button : {m_download, m_activate})
            if (button && !button->isHidden())
                return QRectF(button->geometry());
        return {};
    }
    if (column == Column::model) {
        const double left = area.left() + markSide + markGap;
        const double room = std::max(0.0, area.right() + 1 - left - minimumSpace);
        const QFontMetricsF metrics(nameFont());
        const QString shown = metrics.elidedText(qs(m_engine.name), Qt::ElideRight, room);
        return {left, double(area.top()), metrics.horizontalAdvance(shown), metrics.height()};
    }
    return cellTextRect(cellLook(column).text, area);
}

void ModelRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (isMarked()) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(background, toQColor(Neon::accent(WindowTheme::themeOf(this)), 0.09));
    }
    const QRect line = mainLine();
    const auto columns = spans(width());
    const auto rectOf = [&](Column column) {
        const Span span = columns[static_cast<std::size_t>(column)];
        return QRect(span.left, line.top(), span.width, line.height());
    };
    paintNameBlock(painter, rectOf(Column::model));
    for (const Column column : {Column::wer, Column::rtf, Column::memory, Column::size, Column::languages})
        paintCell(painter, column, rectOf(column));
    paintSlot(painter, rectOf(Column::status));
    if (hasFocus())
        ThemeStyle::drawFocusMark(painter, QRectF(rect()), 4, false, WindowTheme::themeOf(this));
}

void ModelRow::paintNameBlock(QPainter& painter, const QRect& block) const
{
    const bool marked = isMarked();
    const double middle = block.center().y() + 0.5;
    const QRectF mark(block.left(), middle - markSide / 2.0, markSide, markSide);
    // The mark with room for the dot's glow around it.
    const double reach = Glow::reach(markGlow);
    const Palette theme = WindowTheme::themeOf(this);
    const QColor ring = marked ? toQColor(Neon::accent(theme)) : toQColor(Neon::second(theme), 0.45);
    const QSizeF box(markSide + 2 * reach, markSide + 2 * reach);
    const QImage& picture = PictureCache::get(
        QStringLiteral("mark-%1-%2").arg(marked).arg(keyOf(ring)), box, Glow::resolution(painter), [&](QPainter& p) {
            const QRectF circle(reach, reach, markSide, markSide);
            if (marked) {
                const QRectF dot(circle.center().x() - markDot / 2, circle.center().y() - markDot / 2, markDot,
                                 markDot);
                Glow::paintWithShadow(p, dot.adjusted(-1, -1, 1, 1), markGlow, ring, [&](QPainter& layer) {
                    layer.setRenderHint(QPainter::Antialiasing);
                    layer.setPen(Qt::NoPen);
                    layer.setBrush(ring);
                    layer.drawEllipse(dot);
                });
            }
            p.setPen(QPen(ring, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        });
    painter.drawImage(QRectF(mark.topLeft() - QPointF(reach, reach), box), picture);

    const double left = mark.right() + markGap;
    const double room = std::max(0.0, block.right() + 1 - left - minimumSpace);
    const QFont name = nameFont(), vendor = vendorFont();
    const QFontMetricsF nameMetrics(name), vendorMetrics(vendor);
    const double height = nameMetrics.height() + 1 + vendorMetrics.height();
    const double top = middle - height / 2;
    painter.setFont(name);
    painter.setPen(nameColor());
    painter.drawText(QPointF(left, top + nameMetrics.ascent()),
                     nameMetrics.elidedText(qs(m_engine.name), Qt::ElideRight, room));
    painter.setFont(vendor);
    painter.setPen(vendorColor());
    painter.drawText(QPointF(left, top + nameMetrics.height() + 1 + vendorMetrics.ascent()),
                     vendorMetrics.elidedText(qs(m_engine.vendor), Qt::ElideRight, room));
}

void ModelRow::paintCell(QPainter& painter, Column column, const QRect& span) const
{
    const CellLook look = cellLook(column);
    const QFont font = cellFont();
    const QFontMetricsF metrics(font);
    const QRectF text = cellTextRect(look.text, span);
    const double top = text.top();
    const double right = span.right() + 1;
    painter.setFont(font);
    painter.setPen(look.color);
    painter.drawText(QPointF(text.left(), top + metrics.ascent()), look.text);
    const QRectF track(span.left(), std::round(top + metrics.height() + 1), span.width(), barHeight);
    painter.drawImage(
        track, PictureCache::get(QStringLiteral("track"), track.size(), Glow::resolution(painter),
                                 [&](QPainter& p) { fillCapsule(p, QRectF(QPointF(), track.size()), white(0.06)); }));
    if (look.bar) {
        const double w = std::max(span.width() * *look.bar, barHeight);
        fillCapsule(painter, QRectF(right - w, track.top(), w, barHeight), look.barColor);
    }
}

void ModelRow::paintSlot(QPainter& painter, const QRect& slot) const
{
    const double middle = slot.center().y() + 0.5;
    const double right = slot.right() + 1;
    if (const auto chip = statusChip()) {
        const QFont font = chipFont();
        const QRectF box = chipBox(chip->text, slot);
        QColor border = chip->color;
        border.setAlphaF(border.alphaF() * 0.6f);
        const QImage& outline = PictureCache::get(
            QStringLiteral("chip-") + keyOf(border), box.size(), Glow::resolution(painter), [&](QPainter& p) {
                p.setPen(QPen(border, 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(QPointF(), box.size()).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
            });
        painter.drawImage(box, outline);
        drawTrailing(painter, font, chip->color, chip->text, right - 4, box.center().y());
        return;
    }
    const auto now = control();
    const Palette theme = WindowTheme::themeOf(this);
    if (now == Control::active) {
        const QFont font = activeFont();
        const QString text = QStringLiteral("ACTIVE");
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
        const QColor accent = toQColor(Neon::accent(theme));
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(right - textWidth - 5 - 5, middle - 2.5, 5, 5));
        drawTrailing(painter, font, accent, text, right, middle);
    } else if (now == Control::progress) {
        const QFont font = progressFont();
        const QFontMetricsF metrics(font);
        const QStringList lines = wrap(progressText(), font, ModelTableLayout::width(Column::status));
        const auto bar = progressBar();
        const double height =
            lines.size() * metrics.lineSpacing() + (bar ? progressGap + progressBarHeight : 0) - metrics.leading();
        double top = middle - height / 2;
        painter.setFont(font);
        painter.setPen(toQColor(Neon::second(theme)));
        for (const QString& line : lines) {
            painter.drawText(QPointF(right - metrics.horizontalAdvance(line), top + metrics.ascent()), line);
            top += metrics.lineSpacing();
        }
        if (bar) {
            const QRectF track(right - 90, top - metrics.leading() + progressGap, 90, progressBarHeight);
            fillCapsule(painter, track, toQColor(Neon::second(theme), 0.2));
            if (*bar > 0)
                fillCapsule(
                    painter,
                    QRectF(track.left(), track.top(), std::max(90 * *bar, progressBarHeight), progressBarHeight),
                    toQColor(Neon::second(theme)));
        }
    }
}

// ---- tooltips and clicks ----

QString ModelRow::toolTipAt(const QPoint& point) const
{
    const auto columns = spans(width());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column column = static_cast<Column>(i);
        const Span span = columns[i];
        if (point.x() < span.left || point.x() >= span.right())
            continue;
        if (column == Column::model)
            return isSelectable() ? QStringLiteral("Use this model") : qs(m_engine.note);
        if (column == Column::status)
            return {};
        return cell(column).toolTip;
    }
    return {};
}

bool ModelRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), WindowTheme::plainToolTip(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

void ModelRow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        m_view.model().pick(m_engine);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModelRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ModelRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        m_view.model().pick(m_engine);
}

} // namespace orvane
