#include "settings/cards/RewriteCard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/LabeledRow.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "models/browser/ModelTableView.h"
#include "settings/SettingsCards.h"
#include "settings/SettingsState.h"
#include "settings/cards/CardChoices.h"
#include "settings/cards/RewriteCardReactions.h"
#include "settings/controls/CheckSwitch.h"
#include "settings/controls/MenuPicker.h"
#include "settings/controls/PathLabel.h"

namespace orvane {

namespace {

constexpr const char* kNote = "Punctuation comes from the recognizer itself — nothing to say out loud. The rules below "
                              "only tidy what it returns; a model rewrite runs once one is installed, and the rules "
                              "result is inserted if it misses the deadline.";

} // namespace

RewriteCard::RewriteCard(Values values, const Browser& browser, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)),
      m_browser(browser, m_values.rewriteEngine, &RewriteCard::selected, this)
{
    auto* column = SettingsCards::cardColumn(this);

    if (m_browser.widget())
        column->addWidget(m_browser.widget());

    std::vector<MenuPicker::Choice> budgets;
    for (std::int64_t ms : CardChoices::budgets)
        budgets.push_back({CardChoices::budgetTitle(ms), ms});
    m_deadline =
        new MenuPicker(std::move(budgets), &CardChoices::budgetTitle, m_values.budget, TextScale{}.size(268), this);
    column->addWidget(new LabeledRow("Deadline", m_deadline, this));

    auto* switches = new QVBoxLayout;
    switches->setSpacing(6);
    const std::pair<const char*, Binding<bool>*> titled[] = {
        {"Drop filler words (um, uh, repeated word)", &m_values.stripFillers},
        {"Spoken punctuation — opt in, you say \"comma\" out loud", &m_values.spokenPunctuation},
        {"Capitalize sentences and a lone \"i\"", &m_values.autoCapitalize},
        {"End with a period", &m_values.trailingPeriod},
    };
    for (int i = 0; i < 4; ++i) {
        m_switches[i] = new CheckSwitch(titled[i].first, *titled[i].second, this);
        switches->addWidget(m_switches[i], 0, Qt::AlignLeft);
    }
    column->addLayout(switches);

    auto* files = new QHBoxLayout;
    files->setSpacing(8);
    m_dictionary = new QPushButton(QStringLiteral("Dictionary Rules"), this);
    connect(m_dictionary, &QPushButton::clicked, this, [] { RewriteCardReactions::openDictionaryFile(); });
    files->addWidget(m_dictionary);
    m_path = new PathLabel(
        m_values.dictionaryPath, 9.5, [](Palette theme) { return toQColor(Neon::muted(theme), 0.8); },
        PathLabel::Selection::none, this);
    files->addWidget(m_path, 1);
    column->addLayout(files);

    column->addWidget(new Note(kNote, Note::Tone::secondary, this));

    ThemeStyle::setButtonLooks(this, ThemeStyle::ButtonLook::neonAccent);
}

CardContent RewriteCard::content(SettingsState& state)
{
    auto* card = new RewriteCard({state.rewriteEngine.binding(), state.budget.binding(), state.stripFillers.binding(),
                                  state.spokenPunctuation.binding(), state.autoCapitalize.binding(),
                                  state.trailingPeriod.binding(), state.dictionaryPath()},
                                 [](Binding<std::string> selected, std::function<void(const std::string&)> onSelect,
                                    QWidget* parent) -> QWidget* {
                                     return new ModelTableView(EngineRole::rewrite, std::move(selected),
                                                               std::move(onSelect), parent);
                                 });
    return {{card}, [card](const SettingsEvaluation&) { card->refresh(); }};
}

void RewriteCard::reactions(SettingsState& state)
{
    using namespace RewriteCardReactions;
    // The chosen rewrite model is stored by the browser's pick, not by a reaction.
    state.budget.react(&budgetChanged);
    state.stripFillers.react(&stripFillersChanged);
    state.spokenPunctuation.react(&spokenPunctuationChanged);
    state.autoCapitalize.react(&autoCapitalizeChanged);
    state.trailingPeriod.react(&trailingPeriodChanged);
}

void RewriteCard::selected(const std::string& id)
{
    RewriteCardReactions::rewriteEngineSelected(id);
}

void RewriteCard::refresh()
{
    m_browser.refresh();
    m_deadline->refresh();
    for (CheckSwitch* toggle : m_switches)
        toggle->refresh();
}

} // namespace orvane
