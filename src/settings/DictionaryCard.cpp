#include "settings/DictionaryCard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundations/Neon.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/KitStyle.h"
#include "foundations/kit/NeonButtonStyle.h"
#include "foundations/kit/Note.h"
#include "foundations/kit/QtColor.h"
#include "settings/DictionaryEditing.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsState.h"

namespace orvane {

namespace {

constexpr const char* kDictionaryNote =
    "Every rule is a phrase the recognizer returns and the text you wanted instead. The file underneath stays "
    "editable for bulk imports; changes here are written to it immediately.";

NeonButtonStyle* buttonStyle(QWidget* owner)
{
    auto* style = new NeonButtonStyle([] { return Neon::accent(); });
    style->setParent(owner);
    return style;
}

} // namespace

DictionaryEditor::DictionaryEditor(Binding<std::vector<DictionaryRule>> rules, Actions actions, QWidget* parent)
    : QWidget(parent), m_rules(std::move(rules)), m_actions(std::move(actions))
{
    auto* style = buttonStyle(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);

    auto* adding = new QHBoxLayout;
    adding->setSpacing(8);
    m_heardField = new TextField("it hears", Binding<std::string>::to(m_heard), TextField::Look::boxed, this);
    m_heardField->setFixedWidth(TextScale{}.size(150));
    adding->addWidget(m_heardField);
    adding->addWidget(new ArrowGlyph(this));
    m_replaceField = new TextField("write this", Binding<std::string>::to(m_replace), TextField::Look::boxed, this);
    adding->addWidget(m_replaceField, 1);
    m_add = new QPushButton(QStringLiteral("ADD"), this);
    m_add->setStyle(style);
    connect(m_add, &QPushButton::clicked, this, [this] { add(); });
    adding->addWidget(m_add);
    m_column->addLayout(adding);

    refresh();
}

void DictionaryEditor::refresh()
{
    const auto rules = m_rules.get();
    if (m_shown == rules)
        return;
    m_shown = rules;
    // Later: the REMOVE pressed may be one of them, still inside its click.
    for (const Row& row : m_rows) {
        m_column->removeWidget(row.line);
        row.line->hide();
        row.line->deleteLater();
    }
    m_rows.clear();
    auto* style = findChild<NeonButtonStyle*>(QString(), Qt::FindDirectChildrenOnly);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        Row row;
        row.line = new QWidget(this);
        auto* layout = new QHBoxLayout(row.line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        row.heard = new KitLabel(
            QString::fromStdString(rules[i].heard), {11, QFont::Normal, KitLabel::Design::monospaced, 0},
            [] { return toQColor(Neon::third(), 0.9); }, row.line);
        row.heard->setFixedWidth(TextScale{}.size(150));
        layout->addWidget(row.heard);
        layout->addWidget(new ArrowGlyph(row.line));
        row.replace = new KitLabel(
            QString::fromStdString(rules[i].replace), {11, QFont::Normal, KitLabel::Design::monospaced, 0},
            [] { return KitStyle::white93(); }, row.line);
        row.replace->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout->addWidget(row.replace, 1);
        row.remove = new QPushButton(QStringLiteral("REMOVE"), row.line);
        row.remove->setStyle(style);
        const int index = static_cast<int>(i);
        connect(row.remove, &QPushButton::clicked, this, [this, index] { remove(index); });
        layout->addWidget(row.remove);
        m_column->insertWidget(static_cast<int>(i), row.line);
        m_rows.push_back(row);
    }
}

void DictionaryEditor::add()
{
    const auto rule = DictionaryEditing::ruleFrom(m_heard, m_replace);
    if (!rule || !m_actions.add)
        return;
    if (m_actions.add(*rule)) {
        m_heard.clear();
        m_replace.clear();
        m_heardField->refresh();
        m_replaceField->refresh();
    }
}

void DictionaryEditor::remove(int row)
{
    const auto rules = m_rules.get();
    if (row < 0 || static_cast<std::size_t>(row) >= rules.size() || !m_actions.remove)
        return;
    // The row's own rule, not its position: the owner finds it in the file as it is now.
    m_actions.remove(rules[static_cast<std::size_t>(row)]);
}

KitLabel* DictionaryEditor::heardText(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).heard;
}

KitLabel* DictionaryEditor::replaceText(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).replace;
}

QPushButton* DictionaryEditor::removeButton(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).remove;
}

DictionaryCard::DictionaryCard(Binding<std::vector<DictionaryRule>> rules, QWidget* parent)
    : QWidget(parent), m_rules(std::move(rules))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    const auto edited = [this](const DictionaryEditing::Outcome& outcome) {
        m_rules.set(outcome.rules);
        refresh();
        showProblem(outcome.problem);
        return !outcome.problem;
    };
    m_editor =
        new DictionaryEditor(m_rules,
                             {[edited](const DictionaryRule& rule) { return edited(DictionaryEditing::add(rule)); },
                              [edited](const DictionaryRule& rule) { edited(DictionaryEditing::remove(rule)); }},
                             this);
    column->addWidget(m_editor);
    m_problem = new Note({}, Note::Tone::orange, this);
    column->addWidget(m_problem);
    column->addWidget(new Note(kDictionaryNote, Note::Tone::secondary, this));

    // Opening writes nothing, but a file the editor must not replace is said at once.
    showProblem(DictionaryEditing::current().problem);
}

CardContent DictionaryCard::content(SettingsState& state)
{
    auto* card = new DictionaryCard(state.rules.binding());
    return {{card}, [card](const SettingsEvaluation&) { card->refresh(); }};
}

void DictionaryCard::refresh()
{
    m_editor->refresh();
}

void DictionaryCard::showProblem(const std::optional<std::string>& problem)
{
    m_problem->setText(QString::fromStdString(problem.value_or("")));
    m_problem->setVisible(problem.has_value());
}

} // namespace orvane
