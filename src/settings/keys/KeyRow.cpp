#include "settings/keys/KeyRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"
#include "platform/Text.h"
#include "settings/keys/KeyRecorder.h"

namespace orvane {

KeyRow::KeyRow(std::string label, Binding<std::optional<KeyBinding>> binding, std::string fallback,
               KeyCapture::Callback onCapture, QWidget* parent)
    : QWidget(parent), m_binding(binding), m_fallback(std::move(fallback))
{
    m_caption = new KitLabel(
        QString::fromStdString(label), {9, QFont::DemiBold, KitLabel::Design::monospaced, 1.1},
        [](Palette theme) { return toQColor(Neon::muted(theme), 0.85); }, this);
    m_status = new KitLabel(
        {}, {9, QFont::Medium, KitLabel::Design::monospaced, 0},
        [](Palette theme) { return toQColor(Neon::third(theme), 0.85); }, this);
    m_recorder = new KeyRecorder(std::move(binding), std::move(onCapture), this);
    m_recorder->setOnChange([this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(m_caption);
    line->addStretch(1);
    line->addWidget(m_status);
    column->addLayout(line);
    column->addWidget(m_recorder);
    refresh();
}

std::string KeyRow::statusText() const
{
    if (m_binding.get && m_binding.get())
        return "CUSTOM";
    return platform::Text::upper(m_fallback);
}

void KeyRow::refresh()
{
    m_status->setText(QString::fromStdString(statusText()));
    m_recorder->refresh();
}

} // namespace orvane
