#include "dictation/hud/HUDView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "dictation/hud/HUDFonts.h"
#include "dictation/hud/HUDModel.h"
#include "dictation/hud/HUDSymbols.h"
#include "dictation/hud/Meter.h"
#include "foundations/kit/BrandGlyph.h"
#include "foundations/kit/QtColor.h"
#include "platform/Platform.h"

namespace orvane {

namespace {

constexpr double transitionSeconds = 0.18; // ease-out of the changes that come with listening
constexpr double pulseSeconds = 1.0;       // one cycle of the listening symbol's pulse
constexpr double tickSeconds = 1.0 / 60;

QFont tracked(QFont font)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// The cubic Bézier ease-out curve (0, 0) (0, 0) (0.58, 1) (1, 1) at progress p.
double easeOut(double p)
{
    if (p <= 0)
        return 0;
    if (p >= 1)
        return 1;
    const double x1 = 0.0, x2 = 0.58;
    auto bezier = [](double a, double b, double s) {
        return 3 * a * (1 - s) * (1 - s) * s + 3 * b * (1 - s) * s * s + s * s * s;
    };
    double lo = 0, hi = 1, s = p;
    for (int i = 0; i < 30; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1, x2, s) < p)
            lo = s;
        else
            hi = s;
    }
    return bezier(0.0, 1.0, s);
}

// The shape's stroke drawn inside its edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush, double width)
{
    QPen pen(brush, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = width / 2;
    const double r = std::max(radius - inset, 0.0);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), r, r);
}

} // namespace

HUDView::HUDView(HUDModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_model.setObserver([this] { modelChanged(); });
    modelChanged();
}

HUDView::~HUDView()
{
    m_model.setObserver(nullptr);
    if (m_ticker)
        m_ticker->invalidate();
}

HUDView::Layout HUDView::layout() const
{
    Layout l;
    l.mini = m_model.style() == HUDPreference::mini;
    l.look = HUDLook::of(m_model.state());
    const bool mini = l.mini;
    const double padX = mini ? 9 : 12, padY = mini ? 7 : 9, spacing = mini ? 6 : 9;
    const double glyphWidth = mini ? 13 : 16;

    const double glyphHeight =
        l.look.symbol.empty() ? (mini ? 12.0 : 15.0) : HUDSymbols::size(l.look.symbol, mini ? 12 : 14).height();

    double contentWidth = 0, contentHeight = 0;
    if (l.look.listening) {
        const QSizeF meter = mini ? QSizeF(54, 20) : QSizeF(156, 34);
        contentWidth = meter.width();
        contentHeight = meter.height();
        l.meter = QRectF(QPointF(), meter);
        if (!mini) {
            l.hintFont = tracked(HUDFonts::hint(13));
            l.hintText = QString::fromStdString(HUDText::hintLine());
            const QFontMetricsF metrics(l.hintFont);
            l.hint = QRectF(0, 0, metrics.horizontalAdvance(l.hintText), metrics.height());
            contentWidth += spacing + l.hint.width();
            contentHeight = std::max(contentHeight, l.hint.height());
        }
    } else {
        l.stateFont = HUDFonts::system(13, QFont::Medium);
        const QFontMetricsF metrics(l.stateFont);
        QStringList lines = QString::fromStdString(m_model.state()).split(QLatin1Char('\n'));
        if (lines.size() > 2) {
            lines = lines.mid(0, 2);
            lines[1] += QStringLiteral("…");
        }
        l.lines = lines;
        double width = 0;
        for (const QString& line : l.lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        l.text = QRectF(0, 0, width, metrics.height() * static_cast<double>(l.lines.size()));
        double columnWidth = width, columnHeight = l.text.height();
        if (auto question = HUDText::questionLine(m_model.question())) {
            l.question = QString::fromStdString(*question);
            l.questionFont = tracked(HUDFonts::hint(11));
            const QFontMetricsF q(l.questionFont);
            l.questionRect = QRectF(0, 0, q.horizontalAdvance(*l.question), q.height());
            columnWidth = std::max(columnWidth, l.questionRect.width());
            columnHeight += 2 + l.questionRect.height();
        }
        contentWidth = columnWidth;
        contentHeight = columnHeight;
    }

    const double rowHeight = std::max(glyphHeight, contentHeight);
    l.size = QSizeF(padX + glyphWidth + spacing + contentWidth + padX, padY + rowHeight + padY);
    const double midY = padY + rowHeight / 2;
    l.glyph = QRectF(padX, midY - glyphHeight / 2, glyphWidth, glyphHeight);
    const double x = padX + glyphWidth + spacing;
    if (l.look.listening) {
        l.meter.moveTopLeft(QPointF(x, midY - l.meter.height() / 2));
        if (!mini)
            l.hint.moveTopLeft(QPointF(l.meter.right() + spacing, midY - l.hint.height() / 2));
    } else {
        const double top = midY - contentHeight / 2;
        l.text.moveTopLeft(QPointF(x, top));
        if (l.question)
            l.questionRect.moveTopLeft(QPointF(x, l.text.bottom() + 2));
    }
    return l;
}

void HUDView::paintPill(QPainter& painter, QSizeF size) const
{
    const Layout l = layout();
    const bool glass = m_model.material() == HUDMaterial::glass;
    const double radius = cornerRadius(l.mini);
    const QRectF bounds(QPointF(), size);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!glass)
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.18f));
    else
        painter.setClipPath(shape);

    // The content, centred when the pill is a little larger than its ideal size (whole pixels).
    painter.save();
    painter.translate((size.width() - l.size.width()) / 2, (size.height() - l.size.height()) / 2);
    painter.setOpacity(contentOpacity());

    const Color tint = l.look.tint;
    if (l.look.symbol.empty()) {
        const BrandGlyph glyph{tint, l.mini ? 12.0 : 15.0};
        const QSizeF glyphSize = glyph.size();
        glyph.paint(painter, QPointF(l.glyph.center().x() - glyphSize.width() / 2,
                                     l.glyph.center().y() - glyphSize.height() / 2));
    } else {
        double pulse = 1;
        if (l.look.listening) {
            const double phase = std::fmod(platform::clock().now(), pulseSeconds) / pulseSeconds;
            pulse = 0.7 + 0.3 * std::cos(2 * std::numbers::pi * phase);
        }
        const QPainterPath symbol = HUDSymbols::path(l.look.symbol, l.mini ? 12 : 14);
        painter.save();
        painter.setOpacity(painter.opacity() * pulse);
        painter.translate(l.glyph.center());
        painter.fillPath(symbol, toQColor(tint));
        painter.restore();
    }

    if (l.look.listening) {
        Meter{m_model.bands(), m_model.phase()}.paint(painter, l.meter);
        if (!l.mini) {
            painter.setFont(l.hintFont);
            painter.setPen(toQColor(HUDLook::secondaryLabel));
            painter.drawText(QPointF(l.hint.left(), l.hint.top() + QFontMetricsF(l.hintFont).ascent()), l.hintText);
        }
    } else {
        painter.setFont(l.stateFont);
        painter.setPen(toQColor(HUDLook::primaryLabel));
        const QFontMetricsF metrics(l.stateFont);
        double y = l.text.top();
        for (const QString& line : l.lines) {
            painter.drawText(QPointF(l.text.left(), y + metrics.ascent()), line);
            y += metrics.height();
        }
        if (l.question) {
            painter.setFont(l.questionFont);
            painter.setPen(toQColor(HUDLook::secondaryLabel));
            painter.drawText(
                QPointF(l.questionRect.left(), l.questionRect.top() + QFontMetricsF(l.questionFont).ascent()),
                *l.question);
        }
    }
    painter.restore();

    if (glass) {
        // The glass edge: a highlight fading from the top down, inside the clipped shape.
        QLinearGradient highlight(bounds.topLeft(), bounds.bottomLeft());
        highlight.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.55f));
        highlight.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.14f));
        strokeInside(painter, bounds, radius, highlight, 1);
        painter.setClipping(false);
    }
    const PillStroke outline = PillStroke::of(Prefs::pillOutline(), l.look, glass);
    if (outline.color.opacity > 0)
        strokeInside(painter, bounds, radius, toQColor(outline.color), outline.width);
    painter.restore();
}

void HUDView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPill(painter, QSizeF(size()));
}

void HUDView::showEvent(QShowEvent*)
{
    updateTicker();
}

void HUDView::hideEvent(QHideEvent*)
{
    updateTicker();
}

void HUDView::modelChanged()
{
    if (!m_wasListening || m_model.state() != m_lastState) {
        m_lastState = m_model.state();
        const bool listening = HUDLook::of(m_lastState).listening;
        // Only a change seen on screen fades in; a pill that comes up shows its content at once.
        if (m_wasListening && *m_wasListening != listening && isVisible())
            m_transitionStart = platform::clock().now();
        m_wasListening = listening;
        updateTicker();
    }
    update();
}

bool HUDView::animating() const
{
    return isVisible() &&
           ((m_wasListening && *m_wasListening) || platform::clock().now() - m_transitionStart < transitionSeconds);
}

double HUDView::contentOpacity() const
{
    return easeOut((platform::clock().now() - m_transitionStart) / transitionSeconds);
}

void HUDView::updateTicker()
{
    if (!animating()) {
        if (m_ticker) {
            m_ticker->invalidate();
            m_ticker.reset();
        }
        return;
    }
    if (!m_ticker)
        m_ticker = platform::mainLoop().startTimer(
            tickSeconds,
            [this] {
                update();
                updateTicker();
            },
            true);
}

} // namespace orvane
