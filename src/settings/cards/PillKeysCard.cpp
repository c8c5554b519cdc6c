#include "settings/cards/PillKeysCard.h"

#include <QVBoxLayout>

#include "foundations/kit/Note.h"
#include "foundations/kit/PickRow.h"
#include "settings/SettingsCards.h"
#include "settings/SettingsState.h"
#include "settings/cards/CardChoices.h"
#include "settings/cards/PillKeysCardReactions.h"
#include "settings/cards/PillOutlineRow.h"
#include "settings/controls/CheckSwitch.h"
#include "settings/keys/KeyRecorder.h"
#include "settings/keys/KeyRow.h"

namespace orvane {

namespace {

constexpr const char* kFeedbackNote = "Press the feedback key, say what is wrong, and the report opens with your words "
                                      "already in it. One click sends it.";
constexpr const char* kEscapeNote =
    "Escape during a dictation asks before it throws anything away: a second Escape discards, and pressing the "
    "trigger key again keeps going. With the switch on, that Escape does not also reach the app you are working in.";

} // namespace

PillKeysCard::PillKeysCard(Values values, QWidget* parent) : QWidget(parent), m_values(std::move(values))
{
    auto* column = SettingsCards::cardColumn(this);

    m_onScreen = PickRow::make<HUDPreference>(
        "ON SCREEN", CardChoices::cases<HUDPreference>(), [](const HUDPreference& s) { return CardChoices::title(s); },
        m_values.hudStyle, nullptr, this);
    column->addWidget(m_onScreen);

    m_login = new CheckSwitch("Start Orvane at login", m_values.launchAtLogin, this);
    column->addWidget(m_login);

    m_autoStop = PickRow::make<std::int64_t>(
        "AUTO STOP RECORDING AFTER",
        std::vector<std::int64_t>(std::begin(CardChoices::autoStopMinutes), std::end(CardChoices::autoStopMinutes)),
        [](const std::int64_t& minutes) { return CardChoices::autoStopTitle(minutes); }, m_values.autoStop, nullptr,
        this);
    column->addWidget(m_autoStop);

    m_surface = PickRow::make<HUDMaterial>(
        "PILL SURFACE", CardChoices::cases<HUDMaterial>(), [](const HUDMaterial& m) { return CardChoices::title(m); },
        m_values.hudMaterial, nullptr, this);
    column->addWidget(m_surface);

    m_outline = new PillOutlineRow(m_values.pillOutline, m_values.outlineHex, this);
    column->addWidget(m_outline);

    m_theme = PickRow::make<Palette>(
        "THEME", CardChoices::cases<Palette>(), [](const Palette& p) { return CardChoices::title(p); }, m_values.theme,
        nullptr, this);
    column->addWidget(m_theme);

    m_feedbackKey = new KeyRow("FEEDBACK KEY", m_values.customFeedback, "not set", m_values.feedbackCaptured, this);
    column->addWidget(m_feedbackKey);
    column->addWidget(new Note(kFeedbackNote, Note::Tone::secondary, this));

    m_escape = new CheckSwitch("Escape belongs to Orvane while dictating", m_values.swallowEscape, this);
    column->addWidget(m_escape);
    column->addWidget(new Note(kEscapeNote, Note::Tone::secondary, this));

    m_conflicts = new Note({}, Note::Tone::orange, this);
    column->addWidget(m_conflicts);

    refresh();
}

CardContent PillKeysCard::content(SettingsState& state)
{
    auto* card =
        new PillKeysCard({state.hudStyle.binding(), state.launchAtLogin.binding(), state.autoStop.binding(),
                          state.hudMaterial.binding(), state.pillOutline.binding(), state.outlineHex.binding(),
                          state.theme.binding(), state.customFeedback.binding(), state.swallowEscape.binding(),
                          [&state] { return state.conflicts(); }, &PillKeysCardReactions::feedbackKeyCaptured});
    return {{card}, [card](const SettingsEvaluation&) { card->refresh(); }};
}

void PillKeysCard::reactions(SettingsState& state)
{
    using namespace PillKeysCardReactions;
    state.hudStyle.react(&hudStyleChanged);
    state.launchAtLogin.react([&state](const bool& requested) {
        // The switch takes the registration as it is afterwards; a failed change thereby reacts once more.
        state.launchAtLogin.set(launchAtLoginChanged(requested));
    });
    state.autoStop.react(&autoStopChanged);
    state.hudMaterial.react(&hudMaterialChanged);
    state.pillOutline.react(&pillOutlineChanged);
    state.outlineHex.react([&state](const std::string& text) { outlineHexChanged(text, state.pillOutline()); });
    state.theme.react(&themeChanged);
    state.swallowEscape.react(&swallowEscapeChanged);
}

void PillKeysCard::refresh()
{
    m_login->refresh();
    m_escape->refresh();
    m_outline->refresh();
    m_feedbackKey->refresh();
    for (PickRow* row : {m_onScreen, m_autoStop, m_surface, m_theme})
        row->picker()->refresh();
    const auto note =
        PillKeysCardReactions::conflictNote(m_values.conflicts ? m_values.conflicts() : std::vector<std::string>{});
    m_conflicts->setText(QString::fromStdString(note.value_or("")));
    m_conflicts->setVisible(note.has_value());
}

} // namespace orvane
