#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/History.h"
#include "foundations/Prefs.h"

class QVBoxLayout;
class QWidget;

namespace orvane {

class SettingsState;

// What the settings window knows at one evaluation of its card column, beside its state.
struct SettingsEvaluation {
    int permissionCount = 0;
    // The 50 most recent dictations, newest first, read at this evaluation while the column is expanded
    // (empty while it is collapsed).
    std::vector<History::Utterance> recentHistory;
};

// A card's body as its builder makes it: the views stacked in the card (they become the card's), and what
// to do at each later evaluation of the column (nothing when empty).
struct CardContent {
    std::vector<QWidget*> views;
    std::function<void(const SettingsEvaluation&)> evaluate;
};

// When a card is in the column.
enum class CardVisibility {
    always,
    whilePermissionMissing, // fewer than three permissions granted
    whenExpanded,           // "MORE SETTINGS" opened
};

// One card of the settings column. The frame makes the card with its id, title and summary; the body is
// the builder's, built anew at each build of the column (after a change of text size or theme, with
// every card collapsed). A card without a builder shows its header over an empty body.
struct CardSlot {
    std::string_view cardID;
    std::string_view title;
    CardVisibility visibility;
    // Computed at every evaluation of the column.
    std::string (*summary)(const SettingsState& state, const SettingsEvaluation& now);
    CardContent (*content)(SettingsState& state) = nullptr;
    // Gives the values the card edits their reactions; run once, when the window's state is made.
    void (*reactions)(SettingsState& state) = nullptr;
};

namespace SettingsCards {

// The cards in column order: the always-shown cards and the permission card, then the group shown
// while expanded. Two cards carry the id "history": the recent-history list and the stored transcripts.
const std::vector<CardSlot>& all();

// The footer under the column, shown collapsed or expanded.
CardContent footer(SettingsState& state);

// Installs the frame's own reactions and every card's.
void installReactions(SettingsState& state);

// The summary of an engine card: the catalogue name of the engine `id`, upper-cased; the id itself
// upper-cased when the catalogue has no such row.
std::string engineSummary(const std::string& id);

// The names the window shows for a text size ("Small", "Normal", "Large", "Extra large") and an insert
// mode ("Paste into the front app", "Only copy to the clipboard"); their cards' summaries upper-case them.
std::string_view textSizeName(WindowTextSize size);
std::string_view insertModeName(InsertMode mode);

// The column a card's body lays its rows in: no margins, 9 points between rows.
QVBoxLayout* cardColumn(QWidget* body);

} // namespace SettingsCards

} // namespace orvane
