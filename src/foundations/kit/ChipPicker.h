#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include "foundations/Neon.h"
#include "foundations/kit/Binding.h"
#include "foundations/kit/KitStyle.h"

class QAbstractButton;
class QVariantAnimation;

namespace orvane {

class Underlay;

// A row of chips, one per choice, 6 points apart, for picking one of several values. A chip shows an
// optional glyph and its title on a rounded rectangle (radius 9): the selected chip in white 0.93 on a
// faint accent fill with an accent border and glow, the others in the muted colour on a faint white
// layer that brightens under the pointer. Tapping a chip writes its item to the selection, also when it
// already is the selection: writing is the picker's only output, and callers decide that an unchanged
// value is no change. The looks follow the binding at every paint; a change of the selected chip is
// smoothed by a 0.12 s ease-out animation (selectedIndex() answers with the new value at once).
//
// One widget class over item indices; make() gives the typed form over items compared with ==. Each chip
// is a checkable button (checked while selected) for keyboard and accessibility. Colours come from the
// theme and text sizes from the text scale at every layout and paint. Main thread.
class ChipPicker : public QWidget {
public:
    struct Item {
        std::string title;
        std::optional<std::string> symbol; // a short glyph before the title; none: no glyph and no gap
    };
    // The selection as an index: get() answers the index of the bound value among the items, or -1 when
    // it is none of them (then no chip is selected); set(i) writes item i.
    struct IndexBinding {
        std::function<int()> get;
        std::function<void(int)> set;
    };

    ChipPicker(std::vector<Item> items, IndexBinding selection, QWidget* parent = nullptr);
    ~ChipPicker() override;

    // The picker over typed items: chip i shows title(items[i]) and, when `symbol` is given,
    // symbol(items[i]); the selection is bound to the caller's value.
    template <class T>
    static ChipPicker*
    make(std::vector<T> items, std::type_identity_t<std::function<std::string(const T&)>> title, Binding<T> selection,
         std::type_identity_t<std::function<std::string(const T&)>> symbol = nullptr, QWidget* parent = nullptr);

    const std::vector<Item>& items() const { return m_items; }
    int count() const { return static_cast<int>(m_items.size()); }
    // The selected chip, read from the binding now; -1 for none.
    int selectedIndex() const;
    // The chip under the pointer.
    std::optional<int> hoveredIndex() const { return m_hovered; }
    // The chip's button; null outside 0 ... count() - 1.
    QAbstractButton* chip(int index) const;

    // After the caller changed the bound value itself: repaint, animating from the chip shown before.
    void refresh();

    void setTextScale(std::optional<double> fixed);
    // The chip title (base 11.5, semibold when selected) and the glyph (base 12, semibold).
    QFont titleFont(bool selected) const;
    QFont glyphFont() const;

    // A chip's colours once any animation has ended.
    struct ChipLook {
        QColor layer;        // white at 0.07 hovered, 0.04 not
        QColor fill;         // accent at 0.16 selected, clear not
        QColor border;       // accent at 0.75 selected; white at 0.18 hovered, 0.09 not
        QColor glow;         // accent at 0.28 selected, clear not
        QColor label;        // white 0.93 selected, muted not
        double glyphOpacity; // 1 selected, 0.65 not
        bool semibold;       // the title's weight: selected
    };
    static ChipLook look(bool selected, bool hovered, Palette theme = Neon::palette());
    ChipLook look(int index) const;

private:
    friend class Chip;

    void tapped(int index);
    void entered(int index);
    void left(int index);
    void sync();
    double selectedness(int index) const;
    QSize chipSize(int index) const;
    void paintChip(QPainter& painter, int index, const QRectF& rect, double selected) const;
    void paintGlows(QPainter& painter);

    std::vector<Item> m_items;
    IndexBinding m_selection;
    std::vector<QAbstractButton*> m_chips;
    std::optional<int> m_hovered;
    int m_shown = -1; // the selected chip as last synchronised
    int m_from = -1;  // the chip the running animation leaves
    double m_progress = 1;
    QVariantAnimation* m_animation = nullptr;
    TextScale m_scale;
    QPointer<Underlay> m_underlay;

    struct GlowCache;
    std::vector<GlowCache> m_glows;
};

template <class T>
ChipPicker* ChipPicker::make(std::vector<T> items, std::type_identity_t<std::function<std::string(const T&)>> title,
                             Binding<T> selection, std::type_identity_t<std::function<std::string(const T&)>> symbol,
                             QWidget* parent)
{
    std::vector<Item> chips;
    chips.reserve(items.size());
    for (const T& item : items)
        chips.push_back({title(item), symbol ? std::optional<std::string>(symbol(item)) : std::nullopt});
    auto shared = std::make_shared<const std::vector<T>>(std::move(items));
    IndexBinding index{[shared, get = std::move(selection.get)] {
                           const T value = get();
                           for (std::size_t i = 0; i < shared->size(); ++i)
                               if ((*shared)[i] == value)
                                   return static_cast<int>(i);
                           return -1;
                       },
                       [shared, set = std::move(selection.set)](int i) {
                           if (i >= 0 && static_cast<std::size_t>(i) < shared->size())
                               set((*shared)[static_cast<std::size_t>(i)]);
                       }};
    return new ChipPicker(std::move(chips), std::move(index), parent);
}

} // namespace orvane
