#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "FoundationsFixture.h"
#include "LogSince.h"
#include "foundations/History.h"
#include "foundations/InternetDate.h"

using namespace orvane;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs the test in a fixed local time zone, restoring the previous one afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

class HistoryTest : public test::FoundationsTest {
protected:
    fs::path day(const std::string& name) { return History::directory() / (name + ".jsonl"); }
    static std::string entry(const std::string& text, const std::string& ts = "2026-03-05T09:14:07Z")
    {
        return json{{"ts", ts},
                    {"engine", "apple-on-device"},
                    {"audio_seconds", 1.5},
                    {"latency_seconds", 0.25},
                    {"text", text}}
                   .dump() +
               "\n";
    }
    std::vector<std::string> texts(std::int64_t limit)
    {
        std::vector<std::string> out;
        for (const auto& u : History::recentUtterances(limit))
            out.push_back(u.text);
        return out;
    }
    ScopedTimeZone zone{"UTC0"};
};

} // namespace

TEST_F(HistoryTest, AppendWritesOneRoundedRecordPerLine)
{
    History::append("Hello / world \"quoted\"", 2.34567, 0.8, "server-transcription");
    History::append("second", std::numeric_limits<double>::infinity(), std::nan(""), "apple-on-device");
    const std::string text = read(day("2026-03-05"));
    std::istringstream in(text);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    const json a = json::parse(first), b = json::parse(second);
    EXPECT_EQ(a, json::parse(R"({"ts":"2026-03-05T09:14:07Z","engine":"server-transcription","audio_seconds":2.346,
                                 "latency_seconds":0.8,"text":"Hello / world \"quoted\""})"));
    EXPECT_EQ(b["audio_seconds"], 0); // a non-finite number never drops the dictated text
    EXPECT_EQ(b["latency_seconds"], 0);
    EXPECT_EQ(b["text"], "second");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(mode(History::directory()), 0700u);
    EXPECT_EQ(mode(day("2026-03-05")), 0600u);
}

TEST_F(HistoryTest, DayFileFollowsTheLocalDayWhileTheStampIsUtc)
{
    ScopedTimeZone tokyo("JST-9");
    platform.clock().setWall(*InternetDate::parse("2026-03-04T15:30:00Z")); // 00:30 on the 5th in Tokyo
    History::append("late", 1, 1, "apple-on-device");
    EXPECT_EQ(json::parse(read(day("2026-03-05")))["ts"], "2026-03-04T15:30:00Z");
}

TEST_F(HistoryTest, RecentEntriesComeNewestFileFirstAndLastLineFirst)
{
    writeFile(day("2026-03-05"), entry("n1") + entry("n2") + entry("n3") + entry("n4"));
    writeFile(day("2026-03-04"), entry("o1") + entry("o2") + entry("o3") + entry("o4") + entry("o5"));
    writeFile(day("2026-01-01"), entry("edited by hand"));
    ageFile(day("2026-03-05"), 2);
    ageFile(day("2026-03-04"), 26);
    ageFile(day("2026-01-01"), 1); // an old day modified last is read first
    writeFile(History::directory() / "notes.txt", entry("ignored"));
    EXPECT_EQ(texts(0), std::vector<std::string>{});
    EXPECT_EQ(texts(7), (std::vector<std::string>{"edited by hand", "n4", "n3", "n2", "n1", "o5", "o4"}));
    const auto first = History::recentUtterances(1).front();
    EXPECT_EQ(first.audioSeconds, 1.5);
    EXPECT_EQ(first.latencySeconds, 0.25);
    EXPECT_EQ(first.date, InternetDate::parse("2026-03-05T09:14:07Z"));
}

TEST_F(HistoryTest, UnreadableLinesAreSkippedAndOddFieldsReadAsDefaults)
{
    writeFile(day("2026-03-05"), entry("first") + "{not json\n" +
                                     R"({"text": 42})"
                                     "\n" +
                                     R"({"text":"no stamp","audio_seconds":"long","latency_seconds":null})"
                                     "\n" +
                                     "[1,2]\n\n" + entry("last"));
    const auto all = History::recentUtterances(10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "last");
    EXPECT_EQ(all[1].text, "no stamp");
    EXPECT_EQ(all[1].audioSeconds, 0);
    EXPECT_FALSE(all[1].date.has_value()); // the distant past
    EXPECT_EQ(all[2].text, "first");
}

TEST_F(HistoryTest, ATornLastLineNeitherHidesEarlierEntriesNorTheNextOne)
{
    // A crash in the middle of an append left half a record without its newline.
    const std::string torn = entry("kept").substr(0, 40);
    writeFile(day("2026-03-05"), entry("before") + torn);
    EXPECT_EQ(History::mostRecentText(), "before");
    History::append("after the crash", 1, 1, "apple-on-device");
    EXPECT_EQ(History::mostRecentText(), "after the crash");
    EXPECT_EQ(texts(10), (std::vector<std::string>{"after the crash", "before"}));
}

TEST_F(HistoryTest, MostRecentText)
{
    EXPECT_FALSE(History::mostRecentText()); // empty folder
    writeFile(day("2026-03-05"), entry("one") + entry("two") + "   \t\n");
    EXPECT_EQ(History::mostRecentText(), "two");
}

TEST_F(HistoryTest, PurgeDeletesOldDayFilesByModificationDateOnly)
{
    writeFile(day("2026-02-01"), entry("old"));
    writeFile(day("2026-03-04"), entry("recent"));
    writeFile(History::directory() / "old-notes.txt", "x");
    ageFile(day("2026-02-01"), 7 * 24 + 1);
    ageFile(day("2026-03-04"), 7 * 24 - 1);
    ageFile(History::directory() / "old-notes.txt", 100 * 24);
    for (int days : {0, -1}) {
        History::purge(days);
        EXPECT_TRUE(fs::exists(day("2026-02-01")));
    }
    History::purge(7);
    EXPECT_FALSE(fs::exists(day("2026-02-01")));
    EXPECT_TRUE(fs::exists(day("2026-03-04")));
    EXPECT_TRUE(fs::exists(History::directory() / "old-notes.txt"));
}

TEST_F(HistoryTest, EngineIsReadBackAndEmptyWhenAbsentOrNotAString)
{
    writeFile(day("2026-03-05"), R"({"text":"no engine"})"
                                 "\n"
                                 R"({"text":"odd engine","engine":7})"
                                 "\n" +
                                     entry("stored"));
    History::append("appended", 1, 1, "server-transcription");
    std::vector<std::string> engines;
    for (const auto& u : History::recentUtterances(10))
        engines.push_back(u.engine);
    EXPECT_EQ(engines, (std::vector<std::string>{"server-transcription", "apple-on-device", "", ""}));
}

TEST_F(HistoryTest, RevisionMovesOnEveryAppendAndOnAPurgeThatDeletes)
{
    const auto start = History::revision();
    History::append("one", 1, 1, "apple-on-device");
    const auto afterAppend = History::revision();
    EXPECT_NE(afterAppend, start);
    History::purge(7); // nothing old enough
    EXPECT_EQ(History::revision(), afterAppend);
    ageFile(day("2026-03-05"), 8 * 24);
    History::purge(7);
    EXPECT_NE(History::revision(), afterAppend);
}

// Entries that are not regular files are passed over unread: a FIFO would block the opening reader and a
// link to /dev/zero would read until memory runs out. A link to a real day file is not followed either.
TEST_F(HistoryTest, OnlyRegularDayFilesAreRead)
{
    writeFile(day("2026-03-04"), entry("kept one") + entry("kept two"));
    ageFile(day("2026-03-04"), 1);
    writeFile(platform.root() / "elsewhere.jsonl", entry("behind a link"));
    ASSERT_EQ(::mkfifo(day("zz").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", day("zero"));
    fs::create_symlink(platform.root() / "elsewhere.jsonl", day("linked"));
    EXPECT_EQ(texts(6), (std::vector<std::string>{"kept two", "kept one"}));
    EXPECT_EQ(History::mostRecentText(), "kept two");
}

// The newest entries come from the end of a file, however large it is: a window that begins inside a line
// drops that line, and a window that holds too few entries grows.
TEST_F(HistoryTest, TheNewestEntriesAreReadFromTheEndOfALargeFile)
{
    const fs::path file = day("2026-03-05");
    writeFile(file, "");
    fs::resize_file(file, 400u << 20); // a 400 MB hole of NUL bytes, ending in no newline
    std::string tail = "\n";
    for (int i = 0; i < 300; ++i)
        tail += entry("entry " + std::to_string(i) + " " + std::string(1000, 'x'));
    std::ofstream(file, std::ios::binary | std::ios::app) << tail;

    EXPECT_EQ(History::mostRecentText(), "entry 299 " + std::string(1000, 'x'));
    const auto recent = History::recentUtterances(200);
    ASSERT_EQ(recent.size(), 200u);
    for (std::size_t i = 0; i < recent.size(); ++i)
        ASSERT_EQ(recent[i].text, "entry " + std::to_string(299 - i) + " " + std::string(1000, 'x')) << i;
}

// A record that does not reach the file says why in the log, once for as long as the cause lasts: a link
// at today's file (which would lose every dictation of the day) and a full file system that tears it.
TEST_F(HistoryTest, AFailedAppendIsLoggedOncePerCause)
{
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void()> mend;
        std::string line;
    };
    const fs::path today = day("2026-03-05");
    const fs::path elsewhere = platform.root() / "elsewhere.jsonl";
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const Case cases[] = {
        {"link at today's file", [&] { fs::create_symlink(elsewhere, today); }, [&] { fs::remove(today); },
         "history append failed: 2026-03-05.jsonl is a symbolic link"},
        {"full file system",
         [&] {
             // Room for a few bytes more than the day file already holds (the log file is far smaller).
             writeFile(today, entry(std::string(100'000, 'p')));
             rlimit limited = saved;
             limited.rlim_cur = fs::file_size(today) + 10;
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &saved); }, "history append failed: 2026-03-05.jsonl: File too large"},
    };
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(elsewhere, "");
        test::LogSince log(c.name);
        c.fault();
        History::append("lost one", 1, 1, "apple-on-device");
        History::append("lost two", 1, 1, "apple-on-device");
        c.mend();
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(read(elsewhere), "");
        fs::remove(today);
        History::append("written", 1, 1, "apple-on-device");
        EXPECT_EQ(History::mostRecentText(), "written");
    }
    std::signal(SIGXFSZ, previousHandler);
}

TEST_F(HistoryTest, ClearDeletesEveryEntryOfTheFolderAndMovesTheRevision)
{
    History::append("one", 1, 1, "apple-on-device");
    writeFile(day("2026-03-01"), entry("older"));
    writeFile(History::directory() / "notes" / "kept.txt", "whatever the user put there");
    const auto before = History::revision();
    EXPECT_EQ(History::clear(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(History::directory()));
    EXPECT_TRUE(History::recentUtterances(10).empty());
    EXPECT_NE(History::revision(), before);
    EXPECT_EQ(History::clear(), std::nullopt); // nothing left to delete is no failure
}
