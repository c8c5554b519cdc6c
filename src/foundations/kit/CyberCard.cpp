#include "foundations/kit/CyberCard.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "foundations/Neon.h"
#include "foundations/Prefs.h"
#include "foundations/kit/AncestorWatch.h"
#include "foundations/kit/GlassBackdrop.h"
#include "foundations/kit/Glow.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/Underlay.h"
#include "foundations/kit/WindowTheme.h"

namespace orvane {

namespace {

constexpr double kCornerRadius = 5;
constexpr int kHeaderSide = 12; // header padding, left and right
constexpr int kHeaderEdge = 9;  // header padding, top and bottom
constexpr int kSpacing = 9;     // between the header's parts, and between the body's views
constexpr double kBarWidth = 3, kBarHeight = 12;
constexpr double kBarGlowRadius = 4;
constexpr double kGlowRadius = 12;
constexpr double kTickSide = 10, kTickLine = 1.5;
constexpr int kDurationMs = 200;
const char* const kChevron = "chevron.right";

QPainterPath cardShape(const QRectF& rect)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    return shape;
}

// The fill (the glass surface's colour in the glass style), then the border stroked inside the edge.
void paintFrame(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border)
{
    painter.fillPath(cardShape(rect), fill);
    QPen pen(border, 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
}

} // namespace

// The header row: a button without chrome whose whole rectangle is its hit area; the card paints it.
class CardHeader final : public QAbstractButton {
public:
    explicit CardHeader(CyberCard& card) : QAbstractButton(&card), m_card(card)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QString::fromStdString(card.title()));
    }
    QSize sizeHint() const override { return m_card.headerSizeHint(); }
    QSize minimumSizeHint() const override { return m_card.headerSizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_card.paintHeader(painter, rect());
        if (hasFocus())
            ThemeStyle::drawFocusMark(painter, QRectF(rect()), 6, false, WindowTheme::themeOf(this));
    }

private:
    CyberCard& m_card;
};

// The card's glow, kept while its size, resolution and colours stay the same.
struct CyberCard::GlowCache {
    QSize size;
    double resolution = 0;
    QRgb fill = 0, border = 0, glow = 0;
    bool glass = false;
    QImage image;
};

CyberCard::CyberCard(std::string cardID, std::string title, std::string summary, std::vector<QWidget*> content,
                     QWidget* parent)
    : QWidget(parent), m_cardID(std::move(cardID)), m_title(std::move(title)), m_summary(std::move(summary)),
      m_glow(std::make_unique<GlowCache>())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_header = new CardHeader(*this);
    QObject::connect(m_header, &QAbstractButton::clicked, this, [this] { toggle(); });

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("cardBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(kHeaderSide, 0, kHeaderSide, 12);
    m_bodyLayout->setSpacing(kSpacing);
    for (QWidget* view : content)
        addContent(view);
    m_body->hide();

    m_animation = new QVariantAnimation(this);
    m_animation->setObjectName(QStringLiteral("cardExpansion"));
    m_animation->setDuration(kDurationMs);
    m_animation->setEasingCurve(KitStyle::easeInOut());
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { progressed(value.toDouble()); });
    QObject::connect(m_animation, &QVariantAnimation::finished, this, [this] { progressed(m_expanded ? 1 : 0); });

    m_underlay = new Underlay(*this, std::max(Glow::reach(kGlowRadius), kTickLine + 1),
                              [this](QPainter& painter) { paintOverhang(painter); });
}

CyberCard::~CyberCard()
{
    delete m_underlay.data();
}

void CyberCard::setSummary(std::string summary)
{
    if (summary == m_summary)
        return;
    m_summary = std::move(summary);
    m_header->setAccessibleDescription(QString::fromStdString(m_summary));
    updateGeometry();
    layoutChildren();
    m_header->update();
}

void CyberCard::addContent(QWidget* view)
{
    if (view)
        m_bodyLayout->addWidget(view);
}

void CyberCard::addContent(QLayout* layout)
{
    if (layout)
        m_bodyLayout->addLayout(layout);
}

QWidget* CyberCard::body() const
{
    return m_body;
}

QAbstractButton* CyberCard::header() const
{
    return m_header;
}

void CyberCard::reportOffsets(QWidget* space, std::function<void(const SectionOffsetKey::Value& entry)> report)
{
    m_space = space;
    m_report = std::move(report);
    if (!m_watchingAncestors) {
        m_watchingAncestors = true;
        new AncestorWatch(*this, [this] { this->report(); });
    }
    this->report();
}

void CyberCard::report()
{
    if (!m_space || !m_report)
        return;
    const QPoint top = m_space->isAncestorOf(this) ? mapTo(m_space, QPoint(0, 0))
                                                   : mapToGlobal(QPoint(0, 0)) - m_space->mapToGlobal(QPoint(0, 0));
    m_report({{m_cardID, static_cast<double>(top.y())}});
}

void CyberCard::setTextScale(std::optional<double> fixed)
{
    m_scale.fixed = fixed;
    updateGeometry();
    layoutChildren();
    update();
}

QFont CyberCard::titleFont() const
{
    return KitStyle::monospacedFont(m_scale.size(10), QFont::Bold, 1.6);
}

QFont CyberCard::summaryFont() const
{
    return KitStyle::monospacedFont(m_scale.size(9.5), QFont::Normal, 0.6);
}

int CyberCard::chevronSize() const
{
    return m_scale.size(9);
}

CyberCard::Look CyberCard::look() const
{
    return lookAt(m_expanded ? 1 : 0);
}

CyberCard::Look CyberCard::lookAt(double p) const
{
    using KitStyle::mix;
    const Palette theme = WindowTheme::themeOf(this);
    const Color accent = Neon::accent(theme), second = Neon::second(theme), muted = Neon::muted(theme);
    Look look;
    look.bar = mix(toQColor(second, 0.55), toQColor(accent), p);
    look.barGlow = mix(toQColor(second, 0.8), toQColor(accent, 0.8), p);
    look.title = mix(toQColor(muted), toQColor(accent), p);
    look.summary = toQColor(muted, 0.85);
    look.chevron = mix(toQColor(muted), toQColor(accent, 0.9), p);
    look.chevronDegrees = 90 * p;
    look.showsSummary = !m_summary.empty() && p < 1;
    if (Prefs::windowStyle() == WindowStyle::glass)
        look.fill = GlassBackdrop::surfaceColor(theme);
    else
        look.fill = mix(QColor::fromRgbF(0, 0, 0, 0.28f), QColor::fromRgbF(0, 0, 0, 0.45f), p);
    look.border = mix(toQColor(accent, 0.22), toQColor(accent, 0.42), p);
    look.tick = mix(toQColor(Neon::third(theme), 0.35), toQColor(Neon::third(theme), 0.8), p);
    look.glow = toQColor(accent, 0.08 * p);
    return look;
}

int CyberCard::headerHeight() const
{
    const QFontMetricsF title(titleFont());
    double content = std::max({kBarHeight, title.height(), KitSymbols::size(kChevron, chevronSize()).height()});
    if (!m_summary.empty() && m_progress < 1)
        content = std::max(content, QFontMetricsF(summaryFont()).height());
    return KitStyle::ceiling(content) + 2 * kHeaderEdge;
}

QSize CyberCard::headerSizeHint() const
{
    double width = 2 * kHeaderSide + kBarWidth + kSpacing +
                   QFontMetricsF(titleFont()).horizontalAdvance(QString::fromStdString(m_title));
    width += 2 * kSpacing + KitSymbols::size(kChevron, chevronSize()).width(); // the spacer's two gaps
    if (!m_summary.empty() && !m_expanded)
        width += QFontMetricsF(summaryFont()).horizontalAdvance(QString::fromStdString(m_summary)) + kSpacing;
    return {KitStyle::ceiling(width), headerHeight()};
}

void CyberCard::paintHeader(QPainter& painter, const QRect& rect) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const Look now = lookAt(m_progress);
    const double middle = rect.height() / 2.0;

    const QRectF bar(kHeaderSide, middle - kBarHeight / 2, kBarWidth, kBarHeight);
    Glow::paintWithShadow(painter, bar, kBarGlowRadius, now.barGlow, [&](QPainter& p) { p.fillRect(bar, now.bar); });

    const QFont title = titleFont();
    const QFontMetricsF titleMetrics(title);
    const QString titleText = QString::fromStdString(m_title);
    const double titleX = bar.right() + kSpacing;
    painter.setFont(title);
    painter.setPen(now.title);
    painter.drawText(QPointF(titleX, middle - titleMetrics.height() / 2 + titleMetrics.ascent()), titleText);

    const QSizeF chevron = KitSymbols::size(kChevron, chevronSize());
    const QPointF chevronCentre(rect.width() - kHeaderSide - chevron.width() / 2, middle);
    painter.save();
    painter.translate(chevronCentre);
    painter.rotate(now.chevronDegrees);
    painter.fillPath(KitSymbols::path(kChevron, chevronSize()), now.chevron);
    painter.restore();

    if (now.showsSummary) {
        const QFont summary = summaryFont();
        const QFontMetricsF metrics(summary);
        const double right = chevronCentre.x() - chevron.width() / 2 - kSpacing;
        const double left = titleX + titleMetrics.horizontalAdvance(titleText) + 2 * kSpacing;
        const QString text =
            metrics.elidedText(QString::fromStdString(m_summary), Qt::ElideRight, std::max(right - left, 0.0));
        painter.setFont(summary);
        painter.setPen(now.summary);
        painter.setOpacity(1 - m_progress); // it fades out as the card opens
        painter.drawText(
            QPointF(right - metrics.horizontalAdvance(text), middle - metrics.height() / 2 + metrics.ascent()), text);
    }
}

void CyberCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look now = lookAt(m_progress);
    paintFrame(painter, QRectF(rect()), now.fill, now.border);
}

// Beneath the card and beyond its edge: the glow while expanded and the corner tick, which sits just
// outside the top-left corner.
void CyberCard::paintOverhang(QPainter& painter)
{
    const Look now = lookAt(m_progress);
    if (m_progress > 0) {
        const Look full = lookAt(1);
        const bool glass = Prefs::windowStyle() == WindowStyle::glass;
        // Glows are blurred: half the resolution shows the same and costs a quarter.
        const double resolution = Glow::resolution(painter) / 2;
        GlowCache& cache = *m_glow;
        if (cache.image.isNull() || cache.size != size() || cache.resolution != resolution ||
            cache.fill != full.fill.rgba() || cache.border != full.border.rgba() || cache.glow != full.glow.rgba() ||
            cache.glass != glass) {
            const QRectF frame(rect());
            cache = GlowCache{size(), resolution, full.fill.rgba(), full.border.rgba(), full.glow.rgba(), glass, {}};
            cache.image = Glow::shadowImage(frame, kGlowRadius, full.glow, resolution,
                                            [&](QPainter& p) { paintFrame(p, frame, full.fill, full.border); });
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_progress);
        painter.drawImage(Glow::shadowTarget(QRectF(rect()), kGlowRadius, cache.image, resolution), cache.image);
        painter.restore();
    }
    QPainterPath tick;
    tick.moveTo(-1, kTickSide - 1);
    tick.lineTo(-1, -1);
    tick.lineTo(kTickSide - 1, -1);
    QPen pen(now.tick, kTickLine, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.strokePath(tick, pen);
}

int CyberCard::bodyHeight(int width) const
{
    const int hinted = m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : m_body->sizeHint().height();
    return std::max(hinted, m_body->minimumSizeHint().height());
}

QSize CyberCard::sizeHint() const
{
    int width = headerSizeHint().width();
    if (m_progress > 0)
        width = std::max(width, m_body->sizeHint().width());
    // Box layouts cap a fixed-height widget at its hinted height: once laid out, the hint is the height
    // for the width the card has, and a resize to another width asks for a new layout (resizeEvent).
    return {width, heightForWidth(testAttribute(Qt::WA_Resized) ? this->width() : width)};
}

QSize CyberCard::minimumSizeHint() const
{
    int width = headerSizeHint().width();
    if (m_progress > 0)
        width = std::max(width, m_body->minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

bool CyberCard::hasHeightForWidth() const
{
    return true;
}

int CyberCard::heightForWidth(int width) const
{
    const int header = headerHeight();
    if (m_progress <= 0)
        return header;
    return header + static_cast<int>(std::lround(m_progress * bodyHeight(width)));
}

void CyberCard::toggle()
{
    m_expanded = !m_expanded;
    const double target = m_expanded ? 1 : 0;
    m_animation->stop();
    if (m_expanded)
        m_body->show();
    if (!isVisible()) {
        progressed(target);
    } else {
        if (!m_body->graphicsEffect()) {
            auto* fade = new QGraphicsOpacityEffect(m_body);
            fade->setOpacity(m_progress);
            m_body->setGraphicsEffect(fade);
        }
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(target);
        m_animation->start();
    }
    report();
}

void CyberCard::progressed(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    const bool done = m_progress == (m_expanded ? 1.0 : 0.0);
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_body->graphicsEffect())) {
        if (done)
            m_body->setGraphicsEffect(nullptr);
        else
            fade->setOpacity(m_progress);
    }
    if (done && !m_expanded)
        m_body->hide();
    updateGeometry();
    layoutChildren();
    update();
    m_header->update();
    if (m_underlay)
        m_underlay->update();
}

void CyberCard::layoutChildren()
{
    const int header = headerHeight();
    m_header->setGeometry(0, 0, width(), header);
    m_body->setGeometry(0, header, width(), bodyHeight(width()));
}

bool CyberCard::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // The body's content changed its size.
        updateGeometry();
        layoutChildren();
    }
    return QWidget::event(event);
}

void CyberCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    if (event->oldSize().width() != width() && heightForWidth(event->oldSize().width()) != heightForWidth(width()))
        updateGeometry();
}

} // namespace orvane
