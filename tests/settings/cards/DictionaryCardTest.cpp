// The dictionary card's rule editor against a rules file that is edited behind its back, that does not
// read as a list of rules, or that cannot be written.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "CardsFixture.h"
#include "dictation/Dictionary.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/Note.h"
#include "settings/cards/DictionaryCard.h"
#include "settings/cards/DictionaryEditor.h"
#include "settings/controls/TextField.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

std::string rulesFile(const std::vector<DictionaryRule>& rules)
{
    std::string text = "{\"rules\": [";
    for (std::size_t i = 0; i < rules.size(); ++i)
        text += std::string(i ? ", " : "") + "{\"heard\": \"" + rules[i].heard + "\", \"replace\": \"" +
                rules[i].replace + "\", \"isRegex\": " + (rules[i].isRegex ? "true" : "false") + "}";
    return text + "]}";
}

class DictionaryCardTest : public test::CardsTest {
protected:
    fs::path file() { return DictionaryStore::fileURL(); }
    void writeRules(const std::vector<DictionaryRule>& rules) { test::writeFile(file(), rulesFile(rules)); }

    DictionaryCard* card() { return body<DictionaryCard>(*SettingsWindow::view()); }
    DictionaryEditor* editor() { return card()->editor(); }

    void add(const char* heard, const char* replace)
    {
        for (auto [field, text] : {std::pair{editor()->heardField(), heard}, {editor()->replaceField(), replace}}) {
            field->setText(text);
            emit field->textEdited(text);
        }
        editor()->addButton()->click();
        settle();
    }
    void remove(int row)
    {
        editor()->removeButton(row)->click();
        settle();
    }

    // The rules as the editor's rows show them.
    std::vector<std::pair<std::string, std::string>> shown()
    {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < editor()->rowCount(); ++i)
            rows.emplace_back(editor()->heardText(i)->text().toStdString(),
                              editor()->replaceText(i)->text().toStdString());
        return rows;
    }
    std::string summary() { return SettingsWindow::view()->card("dictionary")->summary(); }
    std::string note()
    {
        Note* shown = card()->problemNote();
        return shown->isHidden() ? "<hidden>" : shown->text().toStdString();
    }
};

TEST_F(DictionaryCardTest, RulesAreAddedAndRemovedFromNothing)
{
    openExpanded();
    EXPECT_EQ(summary(), "NONE YET");
    EXPECT_EQ(editor()->rowCount(), 0);
    test::LogSince log("from nothing");
    add("  ", "text"); // blank after trimming: nothing happens, and both fields keep their text
    add("it\t", "   ");
    EXPECT_EQ(editor()->replaceField()->text(), "   ");
    EXPECT_FALSE(fs::exists(file()));
    add(" \tjason ", " JSON\t");
    EXPECT_EQ(summary(), "1 RULE");
    EXPECT_EQ(editor()->heardField()->text(), "");
    EXPECT_EQ(editor()->replaceField()->text(), "");
    add("jason", "Jason"); // the same heard text again is a second rule
    EXPECT_EQ(summary(), "2 RULES");
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{{"jason", "JSON"}, {"jason", "Jason"}}));
    EXPECT_EQ(DictionaryStore::rules(),
              (std::vector<DictionaryRule>{{"jason", "JSON", false}, {"jason", "Jason", false}}));
    remove(0);
    remove(0);
    EXPECT_EQ(summary(), "NONE YET");
    EXPECT_EQ(nlohmann::json::parse(test::readFile(file())), nlohmann::json::parse(R"({"rules": []})"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"dictionary saved 1 rules", "dictionary saved 2 rules",
                                                     "dictionary saved 1 rules", "dictionary saved 0 rules"}));
    EXPECT_EQ(note(), "<hidden>");
}

// The file is read again before every change: what was added or reordered by hand is kept, a regular
// expression keeps its flag, and REMOVE takes out the rule of the row wherever it is now.
TEST_F(DictionaryCardTest, EditsMadeByHandWhileTheWindowIsOpenAreKept)
{
    writeRules({{"a", "A", false}});
    openExpanded();
    writeRules({{"a", "A", false}, {"colou?r", "colour", true}});
    add("b", "B");
    EXPECT_EQ(DictionaryStore::rules(),
              (std::vector<DictionaryRule>{{"a", "A", false}, {"colou?r", "colour", true}, {"b", "B", false}}));
    EXPECT_EQ(summary(), "3 RULES");

    writeRules({{"b", "B", false}, {"colou?r", "colour", true}, {"a", "A", false}});
    remove(0); // the row shows "a", now the file's last rule
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"b", "B", false}, {"colou?r", "colour", true}}));
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{{"b", "B"}, {"colou?r", "colour"}}));

    writeRules({{"colou?r", "colour", true}});
    const std::string before = test::readFile(file());
    test::LogSince log("gone");
    remove(0); // "b" is no longer in the file: nothing is written
    EXPECT_EQ(test::readFile(file()), before);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{{"colou?r", "colour"}}));
}

std::vector<DictionaryRule> numbered(int count)
{
    std::vector<DictionaryRule> rules;
    for (int i = 0; i < count; ++i)
        rules.emplace_back("heard " + std::to_string(i), "wrote " + std::to_string(i), false);
    return rules;
}

// Sends a button the mouse events a widget gets from one click, or from a double click (the second press
// comes as a double-click event).
void mouse(QPushButton* button, bool twice)
{
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    std::vector<QEvent::Type> types = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
    if (twice)
        types.insert(types.end(), {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease});
    for (QEvent::Type type : types) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }
}

// 40,000 rules: only the rows on screen are made, wherever the list is scrolled to; ADD and REMOVE change
// the file and the rows shown, at the start and the end of the list, also after a hand edit.
TEST_F(DictionaryCardTest, ALargeDictionaryMakesOnlyTheRowsOnScreen)
{
    writeRules(numbered(40000));
    openExpanded();
    EXPECT_EQ(summary(), "40000 RULES");
    ASSERT_EQ(editor()->rowCount(), 40000);
    const int few = 100; // far more than a window shows
    EXPECT_LE(editor()->rowsMade(), few);
    EXPECT_EQ(editor()->heardText(0)->text(), "heard 0");
    EXPECT_EQ(editor()->replaceText(39999)->text(), "wrote 39999");
    EXPECT_TRUE(editor()->removeButton(39999)->isVisible());
    EXPECT_LE(editor()->rowsMade(), few);
    EXPECT_EQ(editor()->heardText(20000)->text(), "heard 20000");
    EXPECT_LE(editor()->rowsMade(), few);

    remove(0);
    EXPECT_EQ(summary(), "39999 RULES");
    EXPECT_EQ(editor()->heardText(0)->text(), "heard 1");
    remove(39998);
    EXPECT_EQ(editor()->heardText(39997)->text(), "heard 39998");
    add("new", "rule");
    EXPECT_EQ(editor()->rowCount(), 39999);
    EXPECT_EQ(editor()->replaceText(39998)->text(), "rule");
    auto expected = numbered(39999);
    expected.erase(expected.begin());
    expected.emplace_back("new", "rule", false);
    EXPECT_TRUE(DictionaryStore::rules() == expected);

    // A hand edit between two clicks: the second REMOVE takes out the rule its row showed, wherever the
    // file has it now.
    remove(39998);
    auto edited = expected;
    edited.pop_back();
    std::swap(edited[0], edited[1000]);
    writeRules(edited);
    remove(0); // shows "heard 1", now the file's 1001st rule
    EXPECT_EQ(editor()->heardText(0)->text(), "heard 1001");
    EXPECT_EQ(editor()->heardText(1000)->text(), "heard 1002");
    edited.erase(edited.begin() + 1000);
    EXPECT_TRUE(DictionaryStore::rules() == edited);
    EXPECT_LE(editor()->rowsMade(), few);
}

// With the keyboard alone every rule is reached: Tab goes from REMOVE to REMOVE down the whole list, the
// list scrolling along, and then to the fields of the add row.
TEST_F(DictionaryCardTest, TabReachesEveryRuleOfAListLongerThanItShows)
{
    const int count = 40;
    writeRules(numbered(count));
    SettingsView& view = openExpanded();
    view.activateWindow();
    QApplication::processEvents();
    ASSERT_LT(editor()->rowsMade(), count);
    editor()->removeButton(0)->setFocus();
    const auto tab = [] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    };
    for (int row = 1; row < count; ++row) {
        tab();
        ASSERT_EQ(QApplication::focusWidget(), editor()->removeButton(row)) << "row " << row;
    }
    EXPECT_LT(editor()->rowsMade(), count);
    tab();
    EXPECT_EQ(QApplication::focusWidget(), editor()->heardField());
}

// The rows a scrolled list reuses were made in another order than they stand in: a control that comes or
// goes elsewhere in the window (the order is made again) leaves Tab going down the list.
TEST_F(DictionaryCardTest, TabGoesDownTheListWhenTheWindowsControlsChangeAfterAScroll)
{
    const int count = 40;
    writeRules(numbered(count));
    SettingsView& view = openExpanded();
    view.activateWindow();
    QApplication::processEvents();
    const auto tab = [] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    };
    editor()->removeButton(0)->setFocus();
    for (int row = 1; row < count / 2; ++row)
        tab();
    ASSERT_EQ(QApplication::focusWidget(), editor()->removeButton(count / 2 - 1));
    auto* added = new QPushButton(QStringLiteral("added"), editor());
    added->show();
    for (int row = count / 2; row < count; ++row) {
        tab();
        ASSERT_EQ(QApplication::focusWidget(), editor()->removeButton(row)) << "row " << row;
    }
}

// A double click on REMOVE removes one rule: the second press lands on the row that now shows the next
// rule, and does nothing. A later click removes the rule that row shows.
TEST_F(DictionaryCardTest, ADoubleClickOnRemoveRemovesOneRule)
{
    writeRules({{"a", "A", false}, {"b", "B", false}, {"c", "C", false}});
    openExpanded();
    test::LogSince log("double click");
    mouse(editor()->removeButton(0), true);
    settle();
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{{"b", "B"}, {"c", "C"}}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"dictionary saved 2 rules"});
    mouse(editor()->removeButton(0), false);
    settle();
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"c", "C", false}}));
}

// A file that does not read as a list of rules is never replaced by the rules it gave (which would lose
// the rest); the reason shows from the start.
TEST_F(DictionaryCardTest, AFileThatDoesNotReadAsRulesIsLeftAsItIs)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<std::string, std::string>> rows;
        std::string reason;
    };
    const Case cases[] = {
        {"an entry that is not a rule",
         R"({"rules": [{"heard": "a", "replace": "A", "isRegex": false}, {"heard": "b", "replace": "B"}]})",
         {{"a", "A"}},
         "rule 2 is not a rule"},
        {"no rules list", "[]", {}, "no \"rules\" list"},
        {"not JSON", R"({"rules": [)", {}, "not JSON (at byte 12)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(file(), c.content);
        openExpanded();
        const std::string expected = "cannot read " + file().string() + ": " + c.reason;
        EXPECT_EQ(note(), expected);
        EXPECT_EQ(shown(), c.rows);
        test::LogSince log(c.name);
        add("new", "rule");
        if (!c.rows.empty())
            remove(0);
        EXPECT_EQ(test::readFile(file()), c.content);
        EXPECT_EQ(note(), expected);
        EXPECT_EQ(shown(), c.rows);
        EXPECT_EQ(editor()->heardField()->text(), "new"); // what was typed is kept
        const std::vector<std::string> notSaved(c.rows.empty() ? 1 : 2, "dictionary not saved: " + expected);
        EXPECT_EQ(log.lines(), notSaved);
        SettingsWindow::discard();
    }
    // The clean-up's own reading says the same of a file that cannot be read as a whole.
    Dictionary dictionary({});
    EXPECT_EQ(dictionary.load(file()), "cannot read " + file().string() + ": not JSON (at byte 12)");
}

// A dictionary kept as a link to the user's own file (in a dotfiles folder) is edited through the link,
// which stays; a link to anything else is neither followed nor replaced.
TEST_F(DictionaryCardTest, ALinkToTheUsersOwnFileIsEditedThroughAndNoOtherLinkIsFollowedOrReplaced)
{
    const fs::path dotfiles = platform.root() / "dotfiles" / "dictionary.json";
    test::writeFile(dotfiles, rulesFile({{"a", "A", false}}));
    fs::create_symlink(dotfiles, file());
    openExpanded();
    EXPECT_EQ(note(), "<hidden>");
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{{"a", "A"}}));
    add("b", "B");
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(fs::read_symlink(file()), dotfiles);
    DictionaryStore::Contents written = DictionaryStore::read();
    EXPECT_EQ(written.rules, (std::vector<DictionaryRule>{{"a", "A", false}, {"b", "B", false}}));
    EXPECT_EQ(written.unwritable, std::nullopt);

    const fs::path nothing = platform.root() / "nothing.json";
    fs::remove(file());
    fs::create_symlink(nothing, file());
    add("c", "C");
    EXPECT_EQ(note(), "cannot read " + file().string() + ": a symbolic link to nothing");
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_FALSE(fs::exists(nothing));
}

// A save that fails says so in the log and the note, and the list shows the file's rules again.
TEST_F(DictionaryCardTest, AFailedSaveIsReportedAndTheFilesListShown)
{
    writeRules({{"a", "A", false}});
    openExpanded();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024; // far more than the log, far less than the new file
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    test::LogSince log("full disk");
    const std::string longText(200 * 1024, 'x');
    add(longText.c_str(), "short");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    const std::string reason = "cannot write " + file().string() + ": File too large";
    EXPECT_EQ(log.lines(), std::vector<std::string>{"dictionary not saved: " + reason});
    EXPECT_EQ(note(), reason);
    EXPECT_EQ(shown(), (std::vector<std::pair<std::string, std::string>>{{"a", "A"}}));
    EXPECT_EQ(summary(), "1 RULE");
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"a", "A", false}}));
    EXPECT_EQ(editor()->replaceField()->text(), "short");
    add("b", "B"); // once a save succeeds the note goes
    EXPECT_EQ(note(), "<hidden>");
    EXPECT_EQ(summary(), "2 RULES");
}

} // namespace
