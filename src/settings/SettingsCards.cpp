#include "settings/SettingsCards.h"

#include <QVBoxLayout>

#include "foundations/KeyNames.h"
#include "foundations/Trigger.h"
#include "models/EngineCatalog.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "settings/SettingsState.h"
#include "settings/cards/DiagnosticsCard.h"
#include "settings/cards/DictationCard.h"
#include "settings/cards/DictionaryCard.h"
#include "settings/cards/EngineCard.h"
#include "settings/cards/HistoryList.h"
#include "settings/cards/InsertCard.h"
#include "settings/cards/PermissionCard.h"
#include "settings/cards/PillKeysCard.h"
#include "settings/cards/RewriteCard.h"
#include "settings/cards/SettingsFooter.h"
#include "settings/cards/SettingsHelpers.h"
#include "settings/cards/StoredTranscriptsCard.h"
#include "settings/cards/WindowCard.h"

namespace orvane::SettingsCards {

namespace {

std::string upper(std::string_view text)
{
    return platform::Text::upper(text);
}

std::string dictationSummary(const SettingsState& state, const SettingsEvaluation&)
{
    // The built-in trigger, also while a recorded trigger key is set.
    return upper(displayName(state.trigger()));
}

std::string dictationEngineSummary(const SettingsState&, const SettingsEvaluation&)
{
    return engineSummary(Prefs::dictationEngine());
}

std::string permissionsSummary(const SettingsState&, const SettingsEvaluation& now)
{
    return std::to_string(now.permissionCount) + "/3 GRANTED";
}

std::string windowSummary(const SettingsState& state, const SettingsEvaluation&)
{
    return upper(textSizeName(state.textSize()));
}

std::string appearanceSummary(const SettingsState&, const SettingsEvaluation&)
{
    return "THEME \u00b7 SHORTCUTS";
}

std::string rewriteSummary(const SettingsState&, const SettingsEvaluation&)
{
    return engineSummary(Prefs::rewriteEngine());
}

std::string dictionarySummary(const SettingsState& state, const SettingsEvaluation&)
{
    const std::size_t count = state.rules().size();
    if (count == 0)
        return "NONE YET";
    return std::to_string(count) + (count == 1 ? " RULE" : " RULES");
}

std::string recentHistorySummary(const SettingsState&, const SettingsEvaluation& now)
{
    if (now.recentHistory.empty())
        return "EMPTY";
    return std::to_string(now.recentHistory.size()) + " RECENT";
}

std::string insertSummary(const SettingsState& state, const SettingsEvaluation&)
{
    return upper(insertModeName(state.insertMode()));
}

std::string storedSummary(const SettingsState& state, const SettingsEvaluation&)
{
    return SettingsHelpers::retentionLabel(state.retention());
}

std::string diagnosticsSummary(const SettingsState&, const SettingsEvaluation&)
{
    return "LOG";
}

} // namespace

const std::vector<CardSlot>& all()
{
    using V = CardVisibility;
    static const std::vector<CardSlot> table = {
        {"dictation", "DICTATION", V::always, dictationSummary, DictationCard::content, DictationCard::reactions},
        {"engine", "DICTATION MODEL", V::always, dictationEngineSummary, EngineCard::content, EngineCard::reactions},
        {"permissions", "PERMISSIONS", V::whilePermissionMissing, permissionsSummary, PermissionCard::content},
        {"display", "WINDOW", V::whenExpanded, windowSummary, WindowCard::content, WindowCard::reactions},
        {"appearance", "PILL & KEYS", V::whenExpanded, appearanceSummary, PillKeysCard::content,
         PillKeysCard::reactions},
        {"rewrite", "REWRITE", V::whenExpanded, rewriteSummary, RewriteCard::content, RewriteCard::reactions},
        {"dictionary", "WORDS IT KEEPS GETTING WRONG", V::whenExpanded, dictionarySummary, DictionaryCard::content},
        {"history", "DICTATION HISTORY", V::whenExpanded, recentHistorySummary, HistoryList::content},
        {"insert", "WHEN TRANSCRIPTION FINISHES", V::whenExpanded, insertSummary, InsertCard::content,
         InsertCard::reactions},
        {"history", "STORED TRANSCRIPTS", V::whenExpanded, storedSummary, StoredTranscriptsCard::content,
         StoredTranscriptsCard::reactions},
        {"diagnostics", "DIAGNOSTICS", V::whenExpanded, diagnosticsSummary, DiagnosticsCard::content},
    };
    return table;
}

CardContent footer(SettingsState& state)
{
    return SettingsFooter::content(state);
}

void installReactions(SettingsState& state)
{
    // The more/fewer control writes no log line.
    state.showMore.react([](const bool& expanded) { Prefs::setSettingsExpanded(expanded); });
    for (const CardSlot& slot : all())
        if (slot.reactions)
            slot.reactions(state);
}

std::string engineSummary(const std::string& id)
{
    if (const auto row = EngineCatalog::engine(id))
        return upper(row->name);
    return upper(id);
}

std::string_view textSizeName(WindowTextSize size)
{
    constexpr std::string_view names[] = {"Small", "Normal", "Large", "Extra large"};
    return names[static_cast<int>(size)];
}

std::string_view insertModeName(InsertMode mode)
{
    return mode == InsertMode::paste ? "Paste into the front app" : "Only copy to the clipboard";
}

QVBoxLayout* cardColumn(QWidget* body)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    return column;
}

} // namespace orvane::SettingsCards
