#include <unistd.h>

#include "FoundationsFixture.h"
#include "platform/Paths.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class LogTest : public test::FoundationsTest {
protected:
    fs::path dir() { return Log::directory(); }
    fs::path file(int n)
    {
        return dir() / (n == 0 ? std::string("orvane.log") : "orvane." + std::to_string(n) + ".log");
    }

    // install() sends standard error into the log; put it back so the test runner keeps its output.
    void installKeepingStderr()
    {
        const int saved = ::dup(STDERR_FILENO);
        Log::install();
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
};

} // namespace

TEST_F(LogTest, LinesAreStampedInUtcAndAppendedInOrder)
{
    Log::write("text size changed to large");
    Log::write("");
    Log::write("two\nlines");
    const std::string text = Log::tail(100000);
    EXPECT_EQ(text, "2026-03-05T09:14:07Z text size changed to large\n"
                    "2026-03-05T09:14:07Z \n"
                    "2026-03-05T09:14:07Z two\\x0alines\n");
    EXPECT_EQ(mode(dir()), 0700u);
    EXPECT_EQ(mode(file(0)), 0600u);
}

// Each line of the file is one entry: a message cannot end its line early or forge the next one.
TEST_F(LogTest, ControlCharactersAndLineSeparatorsAreEscaped)
{
    struct Case {
        std::string message;
        std::string logged;
    };
    const Case cases[] = {
        {"iconset failed: /x\n2027-01-01T00:00:00Z iconset written to /forged",
         "iconset failed: /x\\x0a2027-01-01T00:00:00Z iconset written to /forged"},
        {"cr\rtab\tbell\a esc\x1b[2J del\x7f", "cr\\x0dtab\\x09bell\\x07 esc\\x1b[2J del\\x7f"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"next line \xc2\x85 and csi \xc2\x9b", "next line \\x85 and csi \\x9b"},
        {"line\xe2\x80\xa8sep para\xe2\x80\xa9sep", "line\\u2028sep para\\u2029sep"},
        // Printable text stays: accents, a dash, a lone byte that is not UTF-8 (a Latin-1 path), a backslash.
        {"caf\xc3\xa9 \xe2\x80\x94 caf\xe9.wav C:\\n", "caf\xc3\xa9 \xe2\x80\x94 caf\xe9.wav C:\\n"},
        // A sequence cut at the message's end.
        {"cut \xc2", "cut \xc2"},
        {"cut \xe2\x80", "cut \xe2\x80"},
    };
    std::string expected;
    for (const Case& c : cases) {
        Log::write(c.message);
        expected += "2026-03-05T09:14:07Z " + c.logged + "\n";
    }
    Log::queue().sync([] {});
    auto bytes = platform::readRegularFile(file(0), 1 << 20);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.value(), expected);
}

TEST_F(LogTest, StampIsTakenWhenWriteIsCalled)
{
    Log::write("first");
    platform.clock().advance(61);
    Log::write("second");
    EXPECT_EQ(Log::tail(1000), "2026-03-05T09:14:07Z first\n2026-03-05T09:15:08Z second\n");
}

TEST_F(LogTest, RotationAtInstallHappensAboveOneMillionBytes)
{
    struct Case {
        std::size_t size;
        bool rotated;
    };
    for (const Case c : {Case{1'000'000, false}, Case{1'000'001, true}}) {
        fs::remove_all(dir());
        writeFile(file(0), std::string(c.size, 'x'));
        installKeepingStderr();
        EXPECT_EQ(fs::exists(file(1)), c.rotated) << c.size;
        EXPECT_EQ(fs::file_size(file(0)), c.rotated ? 0u : c.size) << c.size;
    }
}

TEST_F(LogTest, RotationShiftsCopiesAndDropsTheOldest)
{
    writeFile(file(0), std::string(1'000'001, 'L'));
    for (int i : {1, 3, 4, 5}) // copy 2 missing
        writeFile(file(i), "copy" + std::to_string(i));
    installKeepingStderr();
    EXPECT_EQ(fs::file_size(file(1)), 1'000'001u);
    EXPECT_EQ(read(file(2)), "copy1");
    EXPECT_FALSE(fs::exists(file(3)));
    EXPECT_EQ(read(file(4)), "copy3");
    EXPECT_EQ(read(file(5)), "copy4");
    EXPECT_TRUE(fs::exists(file(0)));
}

TEST_F(LogTest, InstallSendsStandardErrorIntoTheLog)
{
    const int saved = ::dup(STDERR_FILENO);
    Log::install();
    const char message[] = "library says hello\n";
    ASSERT_EQ(::write(STDERR_FILENO, message, sizeof message - 1), static_cast<ssize_t>(sizeof message - 1));
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    Log::write("after");
    EXPECT_EQ(Log::tail(1000), "library says hello\n2026-03-05T09:14:07Z after\n");
}

TEST_F(LogTest, TailCutsAtALineStartAndSpansRotatedFiles)
{
    writeFile(file(2), "old-1\nold-2\n");
    writeFile(file(1), "mid-1\n");
    writeFile(file(0), "new-1\nnew-2\n");
    struct Case {
        std::int64_t budget;
        std::string expected;
    };
    const Case cases[] = {
        {1000, "old-1\nold-2\nmid-1\nnew-1\nnew-2\n"}, // everything, oldest first
        {25, "old-2\nmid-1\nnew-1\nnew-2\n"},          // cut inside old-1: starts at the next line
        {24, "mid-1\nnew-1\nnew-2\n"},                 // a cut file's first piece is always dropped
        {4, ""},                                       // smaller than the last line
        {0, ""},
        {-5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::tail(c.budget), c.expected) << c.budget;
}

TEST_F(LogTest, TailOfTextWithoutNewlineIsReturnedWhole)
{
    writeFile(file(0), "no newline at all");
    EXPECT_EQ(Log::tail(7), " at all");
    EXPECT_EQ(Log::tail(100), "no newline at all");
}

TEST_F(LogTest, TailRepairsACharacterSplitByTheCut)
{
    writeFile(file(0), "caf\xC3\xA9"); // "café": the cut falls inside é
    EXPECT_EQ(Log::tail(1), "\xEF\xBF\xBD");
}

TEST_F(LogTest, DeletedLogIsRecreatedByTheNextLine)
{
    Log::write("one");
    Log::tail(0);
    fs::remove(file(0));
    Log::write("two");
    EXPECT_EQ(Log::tail(1000), "2026-03-05T09:14:07Z two\n");
}

TEST_F(LogTest, ALineAfterATornEndStartsOnItsOwnLine)
{
    writeFile(file(0), "2026-03-05T09:14:06Z half a li");
    Log::write("whole");
    EXPECT_EQ(Log::tail(1000), "2026-03-05T09:14:06Z half a li\n2026-03-05T09:14:07Z whole\n");
}

// A link planted at the log's place is not followed: standard error stays where it was and says why, and
// every line lost to it is said there once.
TEST_F(LogTest, ALogThatCannotBeOpenedIsSaidOnStandardError)
{
    const fs::path elsewhere = platform.root() / "elsewhere.txt";
    writeFile(elsewhere, "");
    fs::create_symlink(elsewhere, file(0));
    test::CapturedStderr captured(platform.root() / "stderr.txt");
    Log::install();
    EXPECT_TRUE(captured.stillCaptured());
    Log::write("one");
    Log::tail(0);
    Log::write("two");
    Log::tail(0);
    EXPECT_EQ(captured.text(), "orvane: " + file(0).string() +
                                   " could not be opened (a symbolic link); standard error is not sent into the log\n"
                                   "orvane: log lines lost: orvane.log is a symbolic link\n");
    EXPECT_EQ(read(elsewhere), "");
}
