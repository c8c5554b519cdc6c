#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "foundations/kit/KitStyle.h"
#include "settings/frame/RailSections.h"

class QVBoxLayout;

namespace orvane {

// One label of the rail: a plain button whose whole row is its hit area.
class RailRow : public QAbstractButton {
public:
    RailRow(RailSection section, QWidget* parent = nullptr);

    const RailSection& section() const { return m_section; }
    bool isActive() const { return m_active; }
    void setActive(bool active);

    QFont labelFont() const; // monospaced, base 8.5, bold when active, else medium; tracking 0.4
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RailSection m_section;
    bool m_active = false;
    TextScale m_scale;
};

// The rail left of the settings column: one row per shown section, 2 points apart, in a column 88 points
// wide that starts 30 points below the top; the active section's row is marked. A tap calls onSelect with
// the section's id. It holds no state of its own: the window gives it the sections and the active id at
// each evaluation. Main thread.
class SettingsRail : public QWidget {
public:
    explicit SettingsRail(std::function<void(const std::string& id)> onSelect, QWidget* parent = nullptr);

    // Shows these sections (rows are kept while the list stays the same) with the row of `active` marked;
    // no row is marked when `active` is not among them.
    void setSections(const std::vector<RailSection>& sections, const std::string& active);

    const std::vector<RailRow*>& rows() const { return m_rows; }
    // The marked row's section id; empty when none is marked.
    std::string marked() const;

    static constexpr int width = 88;

private:
    std::function<void(const std::string&)> m_onSelect;
    QVBoxLayout* m_column = nullptr;
    std::vector<RailSection> m_sections;
    std::vector<RailRow*> m_rows;
};

} // namespace orvane
