#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>

#include "foundations/kit/CyberBackground.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/SectionOffsetKey.h"
#include "platform/MainLoop.h"
#include "settings/SettingsCards.h"
#include "settings/SettingsState.h"
#include "settings/frame/HistoryAlertBox.h"

class QScrollArea;
class QVBoxLayout;

namespace orvane {

class ConsoleStrip;
class CyberCard;
class MoreToggle;
class SettingsHeader;
class SettingsRail;

// The content of the settings window: the background, the section rail and the scrolling column of the
// header, the console strip, the cards, the more/fewer control and the footer; the history alert.
//
// It holds the window's state and evaluates the column after every settle in which a value changed: the
// text scale, the header, the strip (from up to 200 history entries), the cards' summaries and visibility,
// the rail and the alert. A change of the text size or the theme builds the column anew (every card
// collapsed) with a cross-fade. While the window is shown, the permissions and the rival dictation
// applications are polled every 1.5 s (and once when it is shown), and so is the history's revision; a poll
// that changes nothing costs no evaluation. Closing hides the window and then hands the focus back to the application
// the user was in. Main thread.
class SettingsView : public CyberBackground {
public:
    // Takes a state already read; installs the cards' reactions on it and builds the column.
    explicit SettingsView(std::unique_ptr<SettingsState> state, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsState& state() { return *m_state; }

    // Reads the permissions, the input and the rival applications, then settles the state.
    void poll();
    // The rail's tap: scrolls the section's card to the top (0.25 s) and marks the section at once. For
    // "history" that is the stored-transcripts card, the one whose edge the mark follows.
    void select(const std::string& sectionID);
    // Deletes the history folder's entries and the diagnostics timeline; a failure to delete the history
    // becomes the "Could not clear history" alert. Logs "history and diagnostics cleared" in both cases.
    void clearHistory();

    // What tests and the benchmarks look at.
    int evaluations() const { return m_evaluations; }
    int builds() const { return m_builds; }
    bool polling() const { return m_timer != nullptr; }
    SettingsRail* rail() const { return m_rail; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* column() const { return m_column; }
    SettingsHeader* header() const { return m_header; }
    ConsoleStrip* strip() const { return m_strip; }
    MoreToggle* moreToggle() const { return m_more; }
    // The cards in column order; with an id, the last card that carries it (null when none does).
    std::vector<CyberCard*> cards() const;
    CyberCard* card(std::string_view cardID) const;
    // Whether a card is in the column now (its rule holds).
    bool isShown(const CyberCard* card) const;
    // The combined offset report the rail's mark is chosen from.
    const SectionOffsetKey::Value& offsets() const { return m_offsets; }
    QMessageBox* alert() const { return m_alert.box(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Tab and Shift+Tab follow the screen's order, also through controls made since the last evaluation
    // (a browser's rows arrive later).
    bool focusNextPrevChild(bool next) override;

private:
    // A slot of the column: its place (an empty container while the card is not shown) and, while it is
    // shown, the card, its content and its last reported top edge.
    struct Card {
        const CardSlot* slot = nullptr;
        QWidget* place = nullptr;
        CyberCard* card = nullptr;
        CardContent content;
        std::optional<double> top;
    };

    void build();
    void syncCards(const SettingsEvaluation& now);
    bool wanted(const CardSlot& slot, const SettingsEvaluation& now) const;
    void makeCard(std::size_t index);
    void crossFade();
    void evaluate(const SettingsState::Changes* changes);
    void evaluateRail();
    void offsetReported(std::size_t index, double top);
    void scheduleCombine();
    void combineOffsets();
    SectionOffsetKey::Value combined() const;
    // Chains the keyboard focus in the order the controls stand on screen: the rail, then the column from
    // the header down to the footer, each card with its controls.
    void orderFocus();
    void alertEnded(bool confirmed);
    void startPolling();
    void stopPolling();

    std::unique_ptr<SettingsState> m_state;
    SettingsRail* m_rail = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    SettingsHeader* m_header = nullptr;
    ConsoleStrip* m_strip = nullptr;
    MoreToggle* m_more = nullptr;
    std::vector<Card> m_cards;
    CardContent m_footer;
    std::vector<QWidget*> m_focusOrder; // as last chained
    WindowTextSize m_builtSize = WindowTextSize::normal;
    Palette m_builtTheme = Palette::cyberpunk;

    SectionOffsetKey::Value m_offsets;
    bool m_offsetsPending = false;
    HistoryAlertBox m_alert{this, [this](bool confirmed) { alertEnded(confirmed); }};
    std::shared_ptr<platform::Timer> m_timer;
    int m_evaluations = 0;
    int m_builds = 0;
    std::uint64_t m_historyRevision = 0; // of the history the last evaluation read
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orvane
