#include "settings/SettingsView.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "dictation/AppFocus.h"
#include "foundations/Diagnostics.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Neon.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/KitSymbols.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Platform.h"
#include "settings/cards/PermissionStates.h"
#include "settings/frame/ConsoleStrip.h"
#include "settings/frame/FadeOverlay.h"
#include "settings/frame/MoreToggle.h"
#include "settings/frame/RailSections.h"
#include "settings/frame/ScrollIndicatorStyle.h"
#include "settings/frame/SettingsHeader.h"
#include "settings/frame/SettingsRail.h"
#include "settings/frame/StripFigures.h"

namespace orvane {

namespace {

constexpr double kPollSeconds = 1.5;
constexpr int kScrollMs = 250; // the rail's scroll to a card
constexpr int kStripEntries = 200;
constexpr std::size_t kRecentEntries = 50;

} // namespace

SettingsView::SettingsView(std::unique_ptr<SettingsState> state, QWidget* parent)
    : CyberBackground(parent), m_state(std::move(state))
{
    setObjectName(QStringLiteral("settingsView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);
    m_rail = new SettingsRail([this](const std::string& id) { select(id); }, this);
    row->addWidget(m_rail);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    // Tab goes through the controls in the column; the area scrolls to the one that takes the focus.
    ScrollIndicatorStyle::applyTo(*m_scroll);
    m_scroll->verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    row->addWidget(m_scroll, 1);

    for (const CardSlot& slot : SettingsCards::all()) {
        Card card;
        card.slot = &slot;
        m_cards.push_back(std::move(card));
    }
    SettingsCards::installReactions(*m_state);
    m_state->setObserver([this](const SettingsState::Changes& changes) { evaluate(&changes); });
    build();
    evaluate(nullptr);
}

SettingsView::~SettingsView()
{
    // The cards report their places while the window closes and takes them down, after this view's
    // members have gone: their reports stop here.
    *m_alive = false;
    stopPolling();
    m_state->setObserver(nullptr);
}

void SettingsView::build()
{
    ++m_builds;
    m_builtSize = m_state->textSize();
    m_builtTheme = m_state->theme();
    Type::setScale(scaleFactor(m_builtSize));

    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    for (Card& card : m_cards) {
        card.card = nullptr;
        card.place = nullptr;
        card.content = {};
        card.top.reset();
    }
    m_offsets.clear();

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("settingsColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(16, 26, 16, 14);
    column->setSpacing(11);

    m_header = new SettingsHeader(m_state->inputName(), m_column);
    column->addWidget(m_header);
    m_strip = new ConsoleStrip(m_column);
    column->addWidget(m_strip);
    m_more = nullptr;
    for (Card& card : m_cards) {
        if (!m_more && card.slot->visibility == CardVisibility::whenExpanded) {
            m_more = new MoreToggle(m_column);
            QObject::connect(m_more, &QAbstractButton::clicked, this, [this] {
                m_state->showMore.set(!m_state->showMore());
                m_state->settle();
            });
            column->addWidget(m_more);
        }
        card.place = new QWidget(m_column);
        auto* place = new QVBoxLayout(card.place);
        place->setContentsMargins(0, 0, 0, 0);
        card.place->hide();
        column->addWidget(card.place);
    }
    column->addStretch(1);
    m_footer = SettingsCards::footer(*m_state);
    for (QWidget* view : m_footer.views)
        column->addWidget(view);

    m_scroll->setWidget(m_column);
    // The scroll area gives its widget a background; the window's shows through instead.
    m_column->setAutoFillBackground(false);
    ThemeStyle::setButtonLooks(m_column, ThemeStyle::ButtonLook::neonAccent);
    // A themed window takes the palette of the theme it is built in, and its style reaches the new column.
    if (WindowTheme::styleOf(this))
        WindowTheme::apply(this);
}

void SettingsView::crossFade()
{
    if (!isVisible() || !m_scroll->widget())
        return;
    // The old column as it was drawn: its views read the scale when they paint, and it may have changed
    // already. They paint in the window's theme, which stays the one they were built in until build()
    // gives the window the new one.
    const double scale = Type::scale();
    Type::setScale(scaleFactor(m_builtSize));
    const QRect area = m_scroll->geometry();
    QPixmap before = grab(area);
    Type::setScale(scale);
    auto* overlay = new FadeOverlay(std::move(before), this);
    overlay->setGeometry(area);
    overlay->show();
    overlay->raise();
}

bool SettingsView::wanted(const CardSlot& slot, const SettingsEvaluation& now) const
{
    switch (slot.visibility) {
    case CardVisibility::always:
        return true;
    case CardVisibility::whilePermissionMissing:
        return now.permissionCount < 3;
    case CardVisibility::whenExpanded:
        return m_state->showMore();
    }
    return false;
}

void SettingsView::makeCard(std::size_t index)
{
    Card& card = m_cards[index];
    if (card.slot->content)
        card.content = card.slot->content(*m_state);
    card.card = new CyberCard(std::string(card.slot->cardID), std::string(card.slot->title), {}, card.content.views,
                              card.place);
    card.card->setObjectName(QStringLiteral("card.%1").arg(index));
    card.place->layout()->addWidget(card.card);
    card.place->show();
    ThemeStyle::setButtonLooks(card.card, ThemeStyle::ButtonLook::neonAccent);
    card.card->reportOffsets(m_scroll->viewport(),
                             [this, alive = m_alive, index, made = card.card](const SectionOffsetKey::Value& entry) {
                                 // A card of a column built before (still waiting to be deleted) reports too.
                                 if (*alive && !entry.empty() && m_cards[index].card == made)
                                     offsetReported(index, entry.begin()->second);
                             });
}

// A card that leaves the column goes with its content; one that comes back is made anew, collapsed.
void SettingsView::syncCards(const SettingsEvaluation& now)
{
    for (std::size_t index = 0; index < m_cards.size(); ++index) {
        Card& card = m_cards[index];
        const bool shown = wanted(*card.slot, now);
        if (shown && !card.card) {
            makeCard(index);
        } else if (!shown && card.card) {
            card.place->hide();
            delete card.card;
            card.card = nullptr;
            card.content = {};
            card.top.reset();
            // The cards that stay report once the column is laid out again; until then their positions are
            // those of the longer column, and the mark is not chosen from them.
            m_offsets = combined();
        }
    }
}

void SettingsView::evaluate(const SettingsState::Changes* changes)
{
    // A scroll that only moved the mark needs the rail alone.
    if (changes && changes->only(m_state->activeSection)) {
        evaluateRail();
        return;
    }
    ++m_evaluations;
    Type::setScale(scaleFactor(m_state->textSize()));
    if (m_state->textSize() != m_builtSize || m_state->theme() != m_builtTheme) {
        crossFade();
        build();
        KitStyle::refresh(this);
    }

    SettingsEvaluation now;
    now.permissionCount = permissionCount(*m_state);
    // One read serves the strip (200 entries) and the recent-history card (the newest 50 of them). The
    // revision is taken first: an entry appended during the read is seen by the next poll.
    m_historyRevision = History::revision();
    const std::vector<History::Utterance> entries = History::recentUtterances(kStripEntries);
    if (m_state->showMore())
        now.recentHistory.assign(entries.begin(), entries.begin() + std::min(entries.size(), kRecentEntries));
    const auto figures = stripFigures(entries);
    m_header->setInput(m_state->inputName());
    m_strip->setValues({figures.dictations, figures.medianLatency, m_state->inputName(), now.permissionCount});

    syncCards(now);
    for (Card& card : m_cards) {
        if (!card.card)
            continue;
        card.card->setSummary(card.slot->summary(*m_state, now));
        if (card.content.evaluate)
            card.content.evaluate(now);
    }
    if (m_footer.evaluate)
        m_footer.evaluate(now);
    if (m_more)
        m_more->setExpanded(m_state->showMore());
    evaluateRail();
    m_alert.sync(m_state->historyAlert());
}

namespace {

// The widgets under `widget` (itself first) that Tab reaches, in the order they stand: a widget's
// children in the order of its layout (a box lays them out in reading order), then those outside it from
// top to bottom (rows a list reuses as it scrolls stand in another order than they were made in).
void focusOrder(QWidget* widget, std::vector<QWidget*>& order)
{
    if (widget->focusPolicy() & Qt::TabFocus)
        order.push_back(widget);
    std::vector<QWidget*> children;
    const std::function<void(QLayout*)> laidOut = [&](QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* child = item->widget(); child && child->parentWidget() == widget)
                children.push_back(child);
            else if (item->layout())
                laidOut(item->layout());
        }
    };
    if (widget->layout())
        laidOut(widget->layout());
    const auto laidOutCount = static_cast<std::ptrdiff_t>(children.size());
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() &&
            std::find(children.begin(), children.begin() + laidOutCount, child) == children.begin() + laidOutCount)
            children.push_back(child);
    }
    std::stable_sort(children.begin() + laidOutCount, children.end(), [](const QWidget* a, const QWidget* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    for (QWidget* child : children)
        focusOrder(child, order);
}

} // namespace

void SettingsView::orderFocus()
{
    std::vector<QWidget*> order;
    focusOrder(m_rail, order);
    focusOrder(m_column, order);
    if (order == m_focusOrder)
        return;
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    m_focusOrder = std::move(order);
}

void SettingsView::evaluateRail()
{
    const bool complete = permissionCount(*m_state) == 3;
    m_rail->setSections(SettingsRailIndex::visible(m_state->showMore(), complete), m_state->activeSection());
}

std::vector<CyberCard*> SettingsView::cards() const
{
    std::vector<CyberCard*> shown;
    for (const Card& card : m_cards)
        if (card.card)
            shown.push_back(card.card);
    return shown;
}

CyberCard* SettingsView::card(std::string_view cardID) const
{
    CyberCard* found = nullptr;
    for (const Card& card : m_cards)
        if (card.card && card.slot->cardID == cardID)
            found = card.card;
    return found;
}

bool SettingsView::isShown(const CyberCard* card) const
{
    return card && std::any_of(m_cards.begin(), m_cards.end(), [card](const Card& c) { return c.card == card; });
}

void SettingsView::offsetReported(std::size_t index, double top)
{
    m_cards[index].top = top;
    scheduleCombine();
}

// Every card reports after one move; the combined map is read once they all have, in a later turn.
void SettingsView::scheduleCombine()
{
    if (m_offsetsPending)
        return;
    m_offsetsPending = true;
    platform::mainLoop().post([view = QPointer<SettingsView>(this)] {
        if (view)
            view->combineOffsets();
    });
}

// Later cards replace earlier ones of the same id, so the stored-transcripts card stands for "history".
SectionOffsetKey::Value SettingsView::combined() const
{
    SectionOffsetKey::Value offsets;
    for (const Card& card : m_cards)
        if (card.card && card.top)
            SectionOffsetKey::reduce(offsets, {{std::string(card.slot->cardID), *card.top}});
    return offsets;
}

void SettingsView::combineOffsets()
{
    m_offsetsPending = false;
    SectionOffsetKey::Value offsets = combined();
    if (offsets == m_offsets)
        return;
    m_offsets = std::move(offsets);
    const auto active = RailSelection::active(m_offsets, RailSelection::threshold);
    if (active && *active != m_state->activeSection()) {
        m_state->activeSection.set(*active);
        m_state->settle();
    }
}

void SettingsView::select(const std::string& sectionID)
{
    if (CyberCard* target = card(sectionID)) {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        const int to = std::clamp(target->mapTo(m_column, QPoint(0, 0)).y(), bar->minimum(), bar->maximum());
        delete m_scroll->findChild<QVariantAnimation*>(QStringLiteral("railScroll"));
        auto* scroll = new QVariantAnimation(m_scroll);
        scroll->setObjectName(QStringLiteral("railScroll"));
        scroll->setDuration(kScrollMs);
        scroll->setEasingCurve(KitStyle::easeInOut());
        scroll->setStartValue(bar->value());
        scroll->setEndValue(to);
        QObject::connect(scroll, &QVariantAnimation::valueChanged, bar,
                         [bar](const QVariant& value) { bar->setValue(value.toInt()); });
        QObject::connect(scroll, &QVariantAnimation::finished, scroll, &QObject::deleteLater);
        scroll->start();
    }
    m_state->activeSection.set(sectionID);
    m_state->settle();
}

void SettingsView::clearHistory()
{
    if (auto failure = History::clear())
        m_state->historyAlert.set(HistoryAlert::clearFailed(std::move(*failure)));
    Diagnostics::clear();
    Log::write("history and diagnostics cleared");
}

void SettingsView::alertEnded(bool confirmed)
{
    m_state->historyAlert.set(std::nullopt);
    if (confirmed)
        clearHistory();
    m_state->settle();
}

void SettingsView::poll()
{
    PermissionStates::refresh(*m_state);
    const int evaluations = m_evaluations;
    m_state->settle();
    // A dictation made while the window is open changes nothing in the state, only the history: what
    // reads it (the strip, the summaries, the list) is evaluated again, unless the settle just did.
    if (m_evaluations == evaluations && History::revision() != m_historyRevision)
        evaluate(nullptr);
}

void SettingsView::startPolling()
{
    if (m_timer)
        return;
    poll();
    m_timer = platform::mainLoop().startTimer(
        kPollSeconds,
        [view = QPointer<SettingsView>(this)] {
            if (view)
                view->poll();
        },
        true);
}

void SettingsView::stopPolling()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    m_timer.reset();
}

void SettingsView::showEvent(QShowEvent* event)
{
    CyberBackground::showEvent(event);
    startPolling();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    CyberBackground::hideEvent(event);
    stopPolling();
}

bool SettingsView::focusNextPrevChild(bool next)
{
    orderFocus();
    return CyberBackground::focusNextPrevChild(next);
}

// The window only hides. Once it has, the keyboard goes back to the application the user was in, unless
// another window of Orvane took it or that application has ended.
void SettingsView::closeEvent(QCloseEvent* event)
{
    CyberBackground::closeEvent(event);
    platform::mainLoop().post([] {
        if (const QWidget* active = QApplication::activeWindow(); active && active->isVisible())
            return;
        const auto app = AppFocus::lastExternal();
        if (app && !AppFocus::hasTerminated(*app))
            platform::workspace().activate(app->pid);
    });
}

} // namespace orvane
