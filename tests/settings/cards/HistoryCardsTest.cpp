// The recent-history list with its pager, the stored-transcripts and diagnostics cards, the rewrite card's
// dictionary button and the footer.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include <QPushButton>
#include <QScrollArea>

#include "CardsFixture.h"
#include "dictation/Dictionary.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/kit/KitLabel.h"
#include "settings/cards/DiagnosticsCard.h"
#include "settings/cards/HistoryList.h"
#include "settings/cards/RewriteCard.h"
#include "settings/cards/SettingsFooter.h"
#include "settings/cards/StoredTranscriptsCard.h"
#include "settings/controls/MenuPicker.h"
#include "settings/controls/PathLabel.h"
#include "settings/frame/ConsoleStrip.h"
#include "settings/frame/SettingsHeader.h"

using namespace orvane;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

std::vector<History::Utterance> entries(int count)
{
    std::vector<History::Utterance> list;
    for (int i = 0; i < count; ++i)
        list.push_back({"entry " + std::to_string(i), "apple-on-device", 1, 0.5, Clock::time_point{}});
    return list;
}

std::string shownText(const QWidget* widget)
{
    if (const auto* label = dynamic_cast<const KitLabel*>(widget))
        return label->text().toStdString();
    return static_cast<const QPushButton*>(widget)->text().toStdString();
}

unsigned mode(const fs::path& file)
{
    struct stat st {};
    ::lstat(file.c_str(), &st);
    return st.st_mode & 0777;
}

class HistoryCardsTest : public test::CardsTest {
protected:
    HistoryList* list(std::vector<History::Utterance> given)
    {
        m_list = std::make_unique<HistoryList>(std::move(given));
        m_list->resize(600, 400);
        m_list->show();
        QApplication::processEvents();
        return m_list.get();
    }

    // Day files in the history folder, each last modified the given number of days ago.
    fs::path dayFile(const std::string& day, double daysAgo)
    {
        const fs::path file = History::directory() / (day + ".jsonl");
        test::writeFile(file, R"({"ts":")" + day + R"(T08:00:00Z","text":"said on )" + day + "\"}\n");
        const auto when = platform.clock().wallNow() -
                          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(daysAgo * 86400));
        fs::last_write_time(file, std::chrono::file_clock::from_sys(when));
        return file;
    }

private:
    std::unique_ptr<HistoryList> m_list;
};

// What the pager shows after each step: the rows, its count, SHOW MORE (empty when hidden), BACK TO TOP,
// OPEN FOLDER and whether the rows scroll in a limited height.
struct Page {
    int rows;
    std::string showing;
    std::string more;
    bool back;
    bool folder;
};

TEST_F(HistoryCardsTest, ThePagerGrowsByTwelveUpToFortyEight)
{
    struct Case {
        int total;
        bool clipped;            // the rows scroll in an area of the limited height
        std::vector<Page> pages; // the first, then one after each SHOW MORE
    };
    const Case cases[] = {
        {4, false, {{4, "SHOWING 4 OF 4", "", false, false}}},
        {20, true, {{12, "SHOWING 12 OF 20", "SHOW 8 MORE", false, false}, {20, "SHOWING 20 OF 20", "", true, false}}},
        {48,
         true,
         {{12, "SHOWING 12 OF 48", "SHOW 12 MORE", false, false},
          {24, "SHOWING 24 OF 48", "SHOW 12 MORE", true, false},
          {36, "SHOWING 36 OF 48", "SHOW 12 MORE", true, false},
          {48, "SHOWING 48 OF 48", "", true, false}}},
        {49,
         true,
         {{12, "SHOWING 12 OF 49", "SHOW 12 MORE", false, true},
          {24, "SHOWING 24 OF 49", "SHOW 12 MORE", true, true},
          {36, "SHOWING 36 OF 49", "SHOW 12 MORE", true, true},
          {48, "SHOWING 48 OF 49", "", true, true}}},
        {50,
         true,
         {{12, "SHOWING 12 OF 50", "SHOW 12 MORE", false, true},
          {24, "SHOWING 24 OF 50", "SHOW 12 MORE", true, true},
          {36, "SHOWING 36 OF 50", "SHOW 12 MORE", true, true},
          {48, "SHOWING 48 OF 50", "", true, true}}},
    };
    for (const Case& c : cases) {
        HistoryList* shown = list(entries(c.total));
        for (std::size_t step = 0; step < c.pages.size(); ++step) {
            SCOPED_TRACE(std::to_string(c.total) + " entries, page " + std::to_string(step + 1));
            const Page& page = c.pages[step];
            EXPECT_EQ(shown->rowCount(), page.rows);
            EXPECT_EQ(shownText(shown->showing()), page.showing);
            EXPECT_EQ(shown->moreButton()->isHidden() ? "" : shownText(shown->moreButton()), page.more);
            EXPECT_EQ(!shown->backButton()->isHidden(), page.back);
            EXPECT_EQ(!shown->folderButton()->isHidden(), page.folder);
            if (!page.more.empty())
                shown->moreButton()->click();
        }
        const int limit = TextScale{}.size(208), area = shown->scrollArea()->sizeHint().height();
        if (c.clipped)
            EXPECT_EQ(area, limit) << c.total;
        else
            EXPECT_EQ(area, shown->scrollArea()->widget()->heightForWidth(shown->scrollArea()->viewport()->width()))
                << c.total;
        if (!shown->backButton()->isHidden()) {
            shown->backButton()->click();
            EXPECT_EQ(shown->rowCount(), 12);
        }
    }
    HistoryList* empty = list({});
    EXPECT_FALSE(empty->emptyText()->isHidden());
    EXPECT_EQ(shownText(empty->emptyText()), "Nothing dictated yet.");
    EXPECT_EQ(empty->rowCount(), 0);
}

TEST_F(HistoryCardsTest, AShorterListThanTheRowsShownGoesBackToTheFirstPage)
{
    HistoryList* shown = list(entries(50));
    shown->moreButton()->click();
    shown->moreButton()->click();
    ASSERT_EQ(shown->rowCount(), 36);
    shown->setEntries(entries(40)); // still more entries than rows: the page stays
    EXPECT_EQ(shown->rowCount(), 36);
    shown->setEntries(entries(30));
    EXPECT_EQ(shown->rowCount(), 12);
    EXPECT_EQ(shownText(shown->showing()), "SHOWING 12 OF 30");
    EXPECT_EQ(shownText(shown->moreButton()), "SHOW 12 MORE");
}

TEST_F(HistoryCardsTest, CopyPutsTheTextOnTheClipboardAndMarksEveryRowOfThatText)
{
    auto given = entries(3);
    given[2].text = given[0].text;
    HistoryList* shown = list(given);
    shown->rowCopy(2)->click();
    EXPECT_EQ(pasteboard->strings(), std::vector<std::string>{"entry 0"});
    EXPECT_EQ(shownText(shown->rowCopy(0)), "COPIED");
    EXPECT_EQ(shownText(shown->rowCopy(1)), "COPY");
    EXPECT_EQ(shownText(shown->rowCopy(2)), "COPIED");
    shown->rowCopy(1)->click();
    EXPECT_EQ(shownText(shown->rowCopy(0)), "COPY");
    EXPECT_EQ(shownText(shown->rowCopy(1)), "COPIED");
}

// A huge entry (a damaged or hand-edited day file) reaches its row cut to what two lines could show; COPY
// still copies all of it. Short texts, and cuts inside multi-byte characters, stay whole characters.
TEST_F(HistoryCardsTest, AHugeEntryIsCutBeforeItsRowLaysItOut)
{
    const std::string huge(2 * 1024 * 1024, 'w');
    std::string accents;
    for (int i = 0; i < 1500; ++i)
        accents += "e\xCC\x81"; // e and a combining acute: one character of three bytes
    auto* shown = list({{huge, "apple-on-device", 1, 0.5, Clock::time_point{}},
                        {accents, "apple-on-device", 1, 0.5, Clock::time_point{}},
                        {"short", "apple-on-device", 1, 0.5, Clock::time_point{}}});
    ASSERT_EQ(shown->rowCount(), 3);
    EXPECT_EQ(shownText(shown->rowText(0)), std::string(HistoryPager::rowCharacters, 'w'));
    std::string cutAccents;
    for (std::size_t i = 0; i < HistoryPager::rowCharacters; ++i)
        cutAccents += "e\xCC\x81";
    EXPECT_EQ(shownText(shown->rowText(1)), cutAccents);
    EXPECT_EQ(shownText(shown->rowText(2)), "short");
    shown->rowCopy(0)->click();
    EXPECT_EQ(pasteboard->strings(), std::vector<std::string>{huge});
}

TEST_F(HistoryCardsTest, RowsShowTheLocalTimeOfDayOrDashesWithoutAStamp)
{
    const char* zone = std::getenv("TZ");
    const std::optional<std::string> previous = zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "IST-5:30", 1); // five and a half hours east of UTC
    ::tzset();
    auto given = entries(3);
    given[0].date = Clock::time_point(std::chrono::seconds(1772702047)); // 2026-03-05T09:14:07Z
    given[1].date = given[0].date.value() + std::chrono::hours(24 * 3);  // another day, the same time
    given[2].date.reset();
    HistoryList* shown = list(given);
    EXPECT_EQ(shownText(shown->rowTime(0)), "14:44");
    EXPECT_EQ(shownText(shown->rowTime(1)), "14:44");
    EXPECT_EQ(shownText(shown->rowTime(2)), "--:--");
    if (previous)
        ::setenv("TZ", previous->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// In the window: the card lists the history as it is read at each evaluation, newest first.
TEST_F(HistoryCardsTest, TheWindowListsTheRecentHistory)
{
    dayFile("2026-03-01", 4);
    dayFile("2026-03-04", 1);
    SettingsView& view = openExpanded();
    auto* shown = body<HistoryList>(view);
    ASSERT_EQ(shown->rowCount(), 2);
    EXPECT_EQ(shownText(shown->rowText(0)), "said on 2026-03-04");
    EXPECT_EQ(shownText(shown->rowText(1)), "said on 2026-03-01");
    std::vector<std::string> summaries;
    for (CyberCard* card : view.cards())
        if (card->cardID() == "history")
            summaries.push_back(card->summary());
    EXPECT_EQ(summaries, (std::vector<std::string>{"2 RECENT", "FOREVER"}));
}

// A dictation made while the window is open shows at the next poll, in the list, its card's summary and
// the strip; a quiet poll after it evaluates nothing.
TEST_F(HistoryCardsTest, TheNextPollShowsADictationMadeWhileTheWindowIsOpen)
{
    History::append("first", 2, 0.5, "apple-on-device");
    History::append("second", 2, 0.5, "apple-on-device");
    SettingsView& view = openExpanded();
    auto* shown = body<HistoryList>(view);
    ASSERT_EQ(shown->rowCount(), 2);
    const int evaluations = view.evaluations();

    History::append("third", 2, 0.5, "apple-on-device");
    platform.loop().advanceBy(1.4);
    EXPECT_EQ(shown->rowCount(), 2);
    platform.loop().advanceBy(0.1);
    EXPECT_EQ(view.evaluations(), evaluations + 1);
    ASSERT_EQ(shown->rowCount(), 3);
    EXPECT_EQ(shownText(shown->rowText(0)), "third");
    std::string summary;
    for (CyberCard* card : view.cards())
        if (card->cardID() == "history" && summary.empty())
            summary = card->summary();
    EXPECT_EQ(summary, "3 RECENT");
    EXPECT_EQ(shownText(view.strip()->dictations()), "3");

    platform.loop().advanceBy(3);
    EXPECT_EQ(view.evaluations(), evaluations + 1);
}

TEST_F(HistoryCardsTest, ARetentionPurgesTheOlderDayFilesAndKeepForeverNone)
{
    const fs::path old = dayFile("2026-02-20", 10), recent = dayFile("2026-03-03", 2);
    defaults->setInteger("historyRetentionDays", 30);
    SettingsView& view = openExpanded();
    auto* card = body<StoredTranscriptsCard>(view);
    EXPECT_EQ(card->retention()->titles(), (std::vector<std::string>{"Keep forever", "7 days", "30 days", "90 days"}));
    test::LogSince log("retention");
    card->retention()->setCurrentIndex(0);
    emit card->retention()->activated(0);
    settle();
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(view.card("history")->summary(), "FOREVER");
    card->retention()->setCurrentIndex(1);
    emit card->retention()->activated(1);
    settle();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_EQ(view.card("history")->summary(), "7 DAYS");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"history retention set to 0 days", "history retention set to 7 days"}));
    EXPECT_EQ(platform.workspace().opened, std::vector<std::string>{});
}

TEST_F(HistoryCardsTest, TheButtonsOpenTheFolderTheLogAndTheDictionaryByTheirPaths)
{
    SettingsView& view = openExpanded();
    Log::queue().sync([] {});
    const fs::path log = Log::directory() / "orvane.log";
    ASSERT_FALSE(fs::exists(log)); // nothing was logged yet
    body<DiagnosticsCard>(view)->openLog()->click();
    EXPECT_TRUE(fs::is_regular_file(log));
    EXPECT_EQ(fs::file_size(log), 0u);
    EXPECT_EQ(mode(log), 0600u);
    body<StoredTranscriptsCard>(view)->openFolder()->click();
    const fs::path dictionary = DictionaryStore::fileURL();
    body<RewriteCard>(view)->dictionaryButton()->click();
    EXPECT_EQ(DictionaryStore::rules(), (std::vector<DictionaryRule>{{"example phrase", "Example Phrase", false}}));
    EXPECT_EQ(mode(dictionary), 0600u);
    test::writeFile(dictionary, "not even JSON"); // an existing file is only opened, whatever it holds
    body<RewriteCard>(view)->dictionaryButton()->click();
    EXPECT_EQ(test::readFile(dictionary), "not even JSON");
    EXPECT_EQ(platform.workspace().opened, (std::vector<std::string>{log.string(), History::directory().string(),
                                                                     dictionary.string(), dictionary.string()}));
    EXPECT_EQ(body<RewriteCard>(view)->dictionaryPath()->path().toStdString(), dictionary.string());
    EXPECT_EQ(body<StoredTranscriptsCard>(view)->path()->path().toStdString(), History::directory().string());
}

// A link planted where the log or the dictionary would be made is never followed: nothing is written
// through it. "Open Log" opens only the log file itself: with a link (to a file or to nothing) or anything
// else at its path, the opener is not started and the log says why.
TEST_F(HistoryCardsTest, NothingIsMadeThroughALinkInThePlaceOfTheLogOrTheDictionary)
{
    SettingsView& view = openExpanded();
    // The log's own lines cannot go where a link is either: they wait until the path is clear again.
    std::promise<void> held;
    Log::queue().async([wait = held.get_future().share()] { wait.wait(); });
    test::LogSince log("planted links");
    const fs::path target = platform.root() / "target";
    const fs::path logFile = Log::directory() / "orvane.log";
    fs::create_symlink(target, logFile);
    fs::create_symlink(target, DictionaryStore::fileURL());
    body<DiagnosticsCard>(view)->openLog()->click();
    body<RewriteCard>(view)->dictionaryButton()->click();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(DictionaryStore::fileURL()));
    EXPECT_EQ(platform.workspace().opened, std::vector<std::string>{DictionaryStore::fileURL().string()});

    test::writeFile(target, "someone else's text");
    platform.workspace().opened.clear();
    body<DiagnosticsCard>(view)->openLog()->click();
    fs::remove(logFile);
    ASSERT_EQ(::mkfifo(logFile.c_str(), 0600), 0);
    body<DiagnosticsCard>(view)->openLog()->click();
    EXPECT_EQ(platform.workspace().opened, std::vector<std::string>{});
    fs::remove(logFile);
    held.set_value();
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"log not opened: a symbolic link", "log not opened: a symbolic link",
                                        "log not opened: not a regular file"}));
    EXPECT_EQ(test::readFile(target), "someone else's text");
}

TEST_F(HistoryCardsTest, ClearHistoryOnlyAsksAndTheFooterShowsTheVersion)
{
    const fs::path day = dayFile("2026-03-04", 1);
    SettingsView& view = openExpanded();
    body<StoredTranscriptsCard>(view)->clearButton()->click();
    settle();
    EXPECT_EQ(view.state().historyAlert(), HistoryAlert::confirmClear());
    EXPECT_TRUE(fs::exists(day));
    EXPECT_EQ(shownText(body<SettingsFooter>(view)->version()), "ORVANE // 1.2.3");
    EXPECT_EQ(shownText(body<SettingsFooter>(view)->sendFeedback()), "Send Feedback");
    platform.workspace().version.clear();
    EXPECT_EQ(SettingsFooter::versionText(), "ORVANE // ");
}

} // namespace
