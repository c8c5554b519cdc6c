#include "settings/cards/PillOutlineRow.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/ChipPicker.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Text.h"
#include "settings/cards/PillKeysCardReactions.h"
#include "settings/controls/TextField.h"

namespace orvane {

namespace {

bool isCustom(const PillOutline& outline)
{
    return outline.kind == PillOutline::Kind::custom;
}

// The custom chip: its title on a rounded rectangle (radius 9, the chips' radius) with a 1-point border
// inside it; semibold white with the accent border while the outline is custom, else muted with a faint
// white border.
class CustomChip : public QAbstractButton {
public:
    CustomChip(std::function<bool()> active, QWidget* parent) : QAbstractButton(parent), m_active(std::move(active))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    QFont titleFont() const
    {
        return KitStyle::systemFont(TextScale{}.size(11.5), m_active() ? QFont::DemiBold : QFont::Normal);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(titleFont());
        const TextScale scale;
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * scale.size(10),
                static_cast<int>(std::ceil(metrics.height())) + 2 * scale.size(6)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool active = m_active();
        QPainter painter(this);
        const Palette theme = WindowTheme::themeOf(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(active ? toQColor(Neon::accent(theme), 0.75) : QColor::fromRgbF(1, 1, 1, 0.09f), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
        painter.setFont(titleFont());
        painter.setPen(active ? KitStyle::white93() : toQColor(Neon::muted(theme)));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (hasFocus())
            ThemeStyle::drawFocusMark(painter, QRectF(rect()), 9, false, theme);
    }

private:
    std::function<bool()> m_active;
};

// A 12 by 12 circle filled with the typed colour (clear while the text is no colour) with a 1-point
// border inside it in white at 0.25.
class Swatch : public QWidget {
public:
    Swatch(std::function<std::string()> hex, QWidget* parent) : QWidget(parent), m_hex(std::move(hex))
    {
        const int side = TextScale{}.size(12);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto color = Color::fromHex(m_hex());
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1));
        painter.setBrush(color ? QBrush(toQColor(*color)) : QBrush(Qt::NoBrush));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    std::function<std::string()> m_hex;
};

} // namespace

PillOutlineRow::PillOutlineRow(Binding<PillOutline> outline, Binding<std::string> hex, QWidget* parent)
    : QWidget(parent), m_outline(std::move(outline)), m_hex(std::move(hex))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_label = new KitLabel(
        QStringLiteral("PILL OUTLINE"), {10, QFont::DemiBold, KitLabel::Design::system, 1.4},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, this);
    column->addWidget(m_label, 0, Qt::AlignLeft);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    Binding<PillOutline> fixed{[this] {
                                   const PillOutline now = m_outline.get();
                                   return isCustom(now) ? PillOutline::tint() : now;
                               },
                               [this](const PillOutline& choice) {
                                   m_outline.set(choice);
                                   m_hex.set(choice.stored());
                                   refresh();
                               }};
    m_picker = ChipPicker::make<PillOutline>(
        {PillOutline::tint(), PillOutline::none(), PillOutline::black()},
        [](const PillOutline& o) {
            return std::string(o.kind == PillOutline::Kind::tint   ? "Auto"
                               : o.kind == PillOutline::Kind::none ? "None"
                                                                   : "Black");
        },
        std::move(fixed), nullptr, this);
    chips->addWidget(m_picker);
    m_custom = new CustomChip([this] { return isCustom(m_outline.get()); }, this);
    connect(m_custom, &QAbstractButton::clicked, this, [this] { chooseCustom(); });
    chips->addWidget(m_custom);
    chips->addStretch(1);
    column->addLayout(chips);

    m_customRow = new QWidget(this);
    auto* custom = new QHBoxLayout(m_customRow);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(8);
    m_swatch = new Swatch([this] { return m_hex.get(); }, m_customRow);
    custom->addWidget(m_swatch);
    m_field = new TextField("#RRGGBB",
                            {[this] { return m_hex.get(); },
                             [this](const std::string& text) {
                                 m_hex.set(text);
                                 refresh();
                             }},
                            TextField::Look::bare, m_customRow);
    m_field->setFixedWidth(TextScale{}.size(90));
    custom->addWidget(m_field);
    custom->addStretch(1);
    column->addWidget(m_customRow);

    refresh();
}

void PillOutlineRow::refresh()
{
    const PillOutline outline = m_outline.get();
    const std::string hex = m_hex.get();
    m_custom->setText(QString::fromStdString(customTitle(outline, hex)));
    m_custom->updateGeometry();
    m_custom->update();
    m_picker->refresh();
    m_customRow->setVisible(isCustom(outline));
    m_field->refresh();
    m_swatch->update();
}

void PillOutlineRow::chooseCustom()
{
    const std::string text = PillKeysCardReactions::outlineText(m_hex.get()).value_or(defaultCustom);
    m_hex.set(text);
    m_outline.set(PillOutline::customColor(text));
    refresh();
}

std::string PillOutlineRow::customTitle(const PillOutline& outline, const std::string& hex)
{
    if (!isCustom(outline))
        return "Colour";
    // The colour as it is stored, "#" included, as the swatch shows it.
    const auto stored = PillKeysCardReactions::outlineText(hex);
    return stored ? platform::Text::upper(*stored) : "Bad hex";
}

} // namespace orvane
