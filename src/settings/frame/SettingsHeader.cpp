#include "settings/frame/SettingsHeader.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/BrandGlyph.h"
#include "foundations/kit/Glow.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/Underlay.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace orvane {

namespace {

using Design = KitLabel::Design;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The 42-point badge: a rounded square outlined in the accent, the brand glyph in its fixed blue.
class Badge final : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(42, 42); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Palette theme = WindowTheme::themeOf(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(toQColor(Neon::accent(theme), 0.75), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
        const BrandGlyph glyph{Color{0.36, 0.85, 1.0, 1.0}, 18};
        const QSizeF size = glyph.size();
        glyph.paint(painter, QPointF((width() - size.width()) / 2, (height() - size.height()) / 2));
    }
};

// "ORVANE": monospaced heavy at 17 scaled, tracking 5, white 0.93, with a glow in the accent at 0.55 of
// radius 9 painted beneath it (beyond its own rectangle).
class Wordmark final : public QWidget {
public:
    explicit Wordmark(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_glow = new Underlay(*this, Glow::reach(kGlowRadius), [this](QPainter& painter) { paintGlow(painter); });
    }
    ~Wordmark() override { delete m_glow.data(); }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(kText))),
                static_cast<int>(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintText(painter, KitStyle::white93());
    }

private:
    static constexpr double kGlowRadius = 9;
    static inline const QString kText = QStringLiteral("ORVANE");

    QFont font() const { return KitStyle::monospacedFont(m_scale.size(17), QFont::ExtraBold, 5); }

    void paintText(QPainter& painter, const QColor& color) const
    {
        const QFont font = this->font();
        const QFontMetricsF metrics(font);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(0, (height() - metrics.height()) / 2 + metrics.ascent()), kText);
    }

    void paintGlow(QPainter& painter)
    {
        const QColor glow = toQColor(Neon::accent(WindowTheme::themeOf(this)), 0.55);
        const double resolution = Glow::resolution(painter) / 2;
        const QRectF bounds(rect());
        if (m_shadow.isNull() || m_shadowSize != size() || m_shadowColor != glow.rgba() ||
            m_shadowResolution != resolution) {
            m_shadow = Glow::shadowImage(bounds, kGlowRadius, glow, resolution,
                                         [this](QPainter& p) { paintText(p, Qt::white); });
            m_shadowSize = size();
            m_shadowColor = glow.rgba();
            m_shadowResolution = resolution;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(Glow::shadowTarget(bounds, kGlowRadius, m_shadow, resolution), m_shadow);
    }

    TextScale m_scale;
    QPointer<Underlay> m_glow;
    QImage m_shadow;
    QSize m_shadowSize;
    QRgb m_shadowColor = 0;
    double m_shadowResolution = 0;
};

QVBoxLayout* stack(QBoxLayout* into, int spacing, Qt::Alignment alignment)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->setAlignment(alignment);
    into->addLayout(column);
    return column;
}

} // namespace

SettingsHeader::SettingsHeader(std::string input, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(12);
    row->addWidget(new Badge(this), 0, Qt::AlignVCenter);

    QVBoxLayout* brand = stack(row, 3, Qt::AlignVCenter);
    brand->addWidget(new Wordmark(this), 0, Qt::AlignLeft);
    brand->addWidget(new KitLabel(
                         QStringLiteral("PRIVATE DICTATION // ON-DEVICE"), {9, QFont::Medium, Design::monospaced, 1.5},
                         [](Palette theme) { return toQColor(Neon::accent(theme), 0.7); }, this),
                     0, Qt::AlignLeft);
    row->addStretch(1);

    QVBoxLayout* device = stack(row, 3, Qt::AlignVCenter);
    m_version = new KitLabel(
        text("v" + platform::workspace().shortVersion()), {10, QFont::Medium, Design::monospaced},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, this);
    m_version->setObjectName(QStringLiteral("version"));
    device->addWidget(m_version, 0, Qt::AlignRight);
    m_input = new KitLabel(
        {}, {9, QFont::Normal, Design::monospaced, 0.6},
        [](Palette theme) { return toQColor(Neon::third(theme), 0.75); }, this);
    m_input->setObjectName(QStringLiteral("input"));
    m_input->setMinimumWidth(1);
    device->addWidget(m_input, 0, Qt::AlignRight);
    setInput(input);
}

void SettingsHeader::setInput(const std::string& input)
{
    m_input->setText(text(platform::Text::upper(input)));
}

} // namespace orvane
