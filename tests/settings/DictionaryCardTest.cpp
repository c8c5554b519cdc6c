// The dictionary card's rule editor against a rules file that is edited behind its back, that does not
// read as a list of rules, or that cannot be written.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include <QPushButton>

#include "CardsFixture.h"
#include "dictation/Dictionary.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/Note.h"
#include "settings/DictionaryCard.h"
#include "settings/SettingsControls.h"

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
    const std::string reason = "cannot write " + file().string();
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
