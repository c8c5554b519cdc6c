#include "settings/controls/ChoiceRow.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "foundations/KeyNames.h"
#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"
#include "settings/keys/KeyChip.h"

namespace orvane {

namespace {

// The opacity of a control that cannot be used, as the neon buttons draw a disabled one.
constexpr double kDisabledOpacity = 0.45;

template <class E> std::vector<ChipPicker::Item> chips(std::function<std::string(E)> title)
{
    std::vector<ChipPicker::Item> items;
    for (E value : allCases<E>())
        items.push_back({title(value), std::nullopt});
    return items;
}

template <class E> int indexOf(E value)
{
    return static_cast<int>(value);
}

} // namespace

ChoiceRow::ChoiceRow(std::string caption, std::vector<ChipPicker::Item> items, std::function<int()> selected,
                     std::function<void(int)> choose, Binding<std::optional<KeyBinding>> custom, QWidget* parent)
    : QWidget(parent), m_customBinding(custom)
{
    m_caption = new KitLabel(
        QString::fromStdString(caption), {10, QFont::Medium, KitLabel::Design::monospaced, 0.6},
        [](Palette theme) { return toQColor(Neon::muted(theme)); }, this);
    m_builtIn =
        new ChipPicker(std::move(items),
                       {[this, selected = std::move(selected)] { return m_customBinding.get() ? -1 : selected(); },
                        [this, choose = std::move(choose)](int index) {
                            m_customBinding.set(std::nullopt);
                            choose(index);
                            m_custom->refresh();
                        }},
                       this);
    m_custom = new KeyChip(
        std::move(custom), [this] { return m_customBinding.get().has_value(); },
        [](const std::optional<KeyBinding>&) {}, this);
    m_custom->setOnChange([this] { m_builtIn->refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(m_caption, 0, Qt::AlignLeft);
    auto* chipsRow = new QHBoxLayout;
    chipsRow->setSpacing(6);
    chipsRow->addWidget(m_builtIn, 0, Qt::AlignVCenter);
    chipsRow->addWidget(m_custom, 0, Qt::AlignVCenter);
    chipsRow->addStretch(1);
    column->addLayout(chipsRow);
}

void ChoiceRow::refresh()
{
    m_builtIn->refresh();
    m_custom->refresh();
}

TriggerChoiceRow::TriggerChoiceRow(Binding<Trigger> trigger, Binding<std::optional<KeyBinding>> custom, QWidget* parent)
    : ChoiceRow(
          "TRIGGER", chips<Trigger>([](Trigger t) { return std::string(displayName(t)); }),
          [get = trigger.get] { return indexOf(get()); },
          [set = trigger.set](int index) { set(allCases<Trigger>()[static_cast<std::size_t>(index)]); },
          std::move(custom), parent)
{
    for (Trigger t : allCases<Trigger>()) {
        if (hasKey(t))
            continue;
        QAbstractButton* chip = builtIn()->chip(indexOf(t));
        chip->setEnabled(false);
        chip->setToolTip(QString::fromUtf8(unavailableTip));
        auto* dim = new QGraphicsOpacityEffect(chip);
        dim->setOpacity(kDisabledOpacity);
        chip->setGraphicsEffect(dim);
    }
}

PasteChoiceRow::PasteChoiceRow(Binding<PasteShortcut> shortcut, Binding<std::optional<KeyBinding>> custom,
                               QWidget* parent)
    : ChoiceRow(
          "PASTE LAST", chips<PasteShortcut>([](PasteShortcut s) { return chipLabel(s); }),
          [get = shortcut.get] { return indexOf(get()); },
          [set = shortcut.set](int index) { set(allCases<PasteShortcut>()[static_cast<std::size_t>(index)]); },
          std::move(custom), parent)
{}

} // namespace orvane
