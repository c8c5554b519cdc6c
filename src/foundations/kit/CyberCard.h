#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include "foundations/kit/KitStyle.h"
#include "foundations/kit/SectionOffsetKey.h"

class QAbstractButton;
class QLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace orvane {

class Underlay;

// The collapsible card the windows compose their content from. A header row (a coloured bar with a
// glow, the title, the one-line summary while collapsed, and a chevron that turns to point down when
// expanded) toggles the card; the body, which holds the content, shows only while expanded. The card is
// a rounded rectangle (radius 5) filled darker when expanded (or with the glass surface under the glass
// window style), with a border and an L-shaped corner tick that brighten when expanded, and a faint
// accent glow around it while expanded. The expanded state belongs to this object: a card starts
// collapsed, and only its header changes it, in a 0.2 s ease-in-out animation in which the body fades
// in or out (expanded() answers with the new state at once).
//
// Colours come from the theme and text sizes from the text scale at every layout and paint. The card
// fills the width it is given; its height is the header's, plus the body's while expanded. Main thread.
class CyberCard : public QWidget {
public:
    // The content widgets are stacked in the body, 9 points apart, in order. `title` is shown unchanged
    // (callers pass upper-case titles); an empty summary shows nothing.
    CyberCard(std::string cardID, std::string title, std::string summary, std::vector<QWidget*> content = {},
              QWidget* parent = nullptr);
    ~CyberCard() override;

    const std::string& cardID() const { return m_cardID; }
    const std::string& title() const { return m_title; }
    const std::string& summary() const { return m_summary; }
    void setSummary(std::string summary);

    // Adds content below what the body holds.
    void addContent(QWidget* view);
    void addContent(QLayout* layout);
    // The body: hidden while the card is collapsed (and once a collapse has finished).
    QWidget* body() const;
    // The header row, the card's only control.
    QAbstractButton* header() const;

    bool expanded() const { return m_expanded; }

    // Reports {cardID: top edge} in the coordinates of `space` (the scroll area's viewport, an ancestor)
    // now and whenever the card or anything above it moves or resizes, and when the card expands or
    // collapses. Hosts combine the reports with SectionOffsetKey::reduce.
    void reportOffsets(QWidget* space, std::function<void(const SectionOffsetKey::Value& entry)> report);

    // A fixed text scale instead of Type::scale() (nullopt: follow Type::scale()).
    void setTextScale(std::optional<double> fixed);

    // The fonts of the header and the chevron's symbol size, at the current scale.
    QFont titleFont() const;   // monospaced bold, base 10, tracking 1.6
    QFont summaryFont() const; // monospaced regular, base 9.5, tracking 0.6
    int chevronSize() const;   // bold symbol, base 9

    // The colours and angle the card stands in once any running animation has ended.
    struct Look {
        QColor bar;            // accent; second at 0.55 collapsed
        QColor barGlow;        // accent or second, at 0.8
        QColor title;          // accent; muted collapsed
        QColor summary;        // muted at 0.85
        QColor chevron;        // accent at 0.9; muted collapsed
        double chevronDegrees; // 90 (down) expanded, 0 collapsed
        bool showsSummary;     // collapsed with a summary
        QColor fill;           // black at 0.45 / 0.28, or the glass surface
        QColor border;         // accent at 0.42 / 0.22
        QColor tick;           // third at 0.8 / 0.35
        QColor glow;           // accent at 0.08 / clear
    };
    Look look() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CardHeader;

    Look lookAt(double progress) const;
    int headerHeight() const;
    QSize headerSizeHint() const;
    void paintHeader(QPainter& painter, const QRect& rect) const;
    void paintOverhang(QPainter& painter);
    int bodyHeight(int width) const;
    void toggle();
    void progressed(double progress);
    void layoutChildren();
    void report();

    std::string m_cardID;
    std::string m_title;
    std::string m_summary;
    bool m_expanded = false;
    double m_progress = 0; // 0 collapsed ... 1 expanded, as drawn
    TextScale m_scale;

    QAbstractButton* m_header = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QVariantAnimation* m_animation = nullptr;
    QPointer<Underlay> m_underlay;

    QPointer<QWidget> m_space;
    std::function<void(const SectionOffsetKey::Value&)> m_report;
    bool m_watchingAncestors = false;

    struct GlowCache;
    std::unique_ptr<GlowCache> m_glow;
};

} // namespace orvane
