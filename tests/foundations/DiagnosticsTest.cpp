#include <cmath>
#include <limits>

#include "FoundationsFixture.h"

using namespace orvane;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class DiagnosticsTest : public test::FoundationsTest {
protected:
    fs::path timeline(int n = 0)
    {
        return Log::directory() /
               (n == 0 ? std::string("diagnostics.jsonl") : "diagnostics." + std::to_string(n) + ".jsonl");
    }
    std::vector<std::string> lines()
    {
        drainQueues();
        std::vector<std::string> out;
        std::istringstream in(read(timeline()));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    json lastRecord() { return json::parse(lines().back()); }
};

} // namespace

TEST_F(DiagnosticsTest, EventRecordIsCompactSortedAndStampedLast)
{
    Diagnostics::event("hud.show", {{"state", "Listening / ready"}, {"w", 220}, {"name", "spoofed"}, {"t", "x"}});
    const auto all = lines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(
        all[0],
        R"({"kind":"event","name":"hud.show","state":"Listening \/ ready","t":"2026-03-05T09:14:07.000Z","w":220})");
    EXPECT_EQ(mode(timeline()), 0600u);
}

TEST_F(DiagnosticsTest, NonFiniteNumbersBecomeNullAndKeepTheRecord)
{
    Diagnostics::event("capture.input", {{"rate", std::numeric_limits<double>::quiet_NaN()}, {"device", "Mic"}});
    const json r = lastRecord();
    EXPECT_TRUE(r["rate"].is_null());
    EXPECT_EQ(r["device"], "Mic");
}

TEST_F(DiagnosticsTest, UtteranceWithoutAudioReportsZeros)
{
    Diagnostics::Utterance u;
    platform.clock().advance(0.0002);
    u.finish("final", "", 0, std::nullopt);
    const json r = lastRecord();
    EXPECT_EQ(r["kind"], "utterance");
    EXPECT_EQ(r["id"], u.id);
    EXPECT_EQ(u.id.size(), 8u);
    EXPECT_EQ(r["buffers"], 0);
    EXPECT_EQ(r["rms_avg"], 0);
    EXPECT_EQ(r["silent_buffer_pct"], 0);
    EXPECT_EQ(r["audio_seconds_captured"], 0);
    EXPECT_EQ(r["audio_s"], 0.001);
    EXPECT_EQ(r["error"], "");
    EXPECT_EQ(r["suspect_truncation"], false);
    EXPECT_EQ(r["timeline"], json::array());
}

TEST_F(DiagnosticsTest, UtteranceStatisticsAndRoundings)
{
    Diagnostics::Utterance u;
    u.sampleRate = 16000;
    u.audio(0.5f, 16000);
    u.audio(0.001f, 16000);
    u.audio(0.002f, 0);
    platform.clock().advance(1.2346);
    u.partial("  hello world  ");
    u.partial("   ");
    u.finish("timeout", "hello", 2.00049, std::string("no speech"));
    const json r = lastRecord();
    EXPECT_EQ(r["t"], "2026-03-05T09:14:07.000Z"); // the start, not the finish
    EXPECT_EQ(r["reason"], "timeout");
    EXPECT_EQ(r["buffers"], 3);
    EXPECT_EQ(r["frames"], 32000);
    EXPECT_EQ(r["rms_avg"], 0.3536); // sqrt((0.25*16000 + 0.000001*16000) / 32000)
    EXPECT_EQ(r["rms_peak"], 0.5);
    EXPECT_EQ(r["silent_buffer_pct"], 66); // 2 of 3, truncated
    EXPECT_EQ(r["audio_seconds_captured"], 2.0);
    EXPECT_EQ(r["reported_seconds"], 2.0);
    EXPECT_EQ(r["audio_s"], 1.235); // halves away from zero
    EXPECT_EQ(r["partials"], 1);
    EXPECT_EQ(r["longest_partial_chars"], 11);
    EXPECT_EQ(r["final_chars"], 5);
    EXPECT_EQ(r["suspect_truncation"], true);
    EXPECT_EQ(r["error"], "no speech");
    EXPECT_EQ(r["timeline"], json::parse(R"([{"chars":11,"t":1.235}])"));
}

TEST_F(DiagnosticsTest, TruncationIsSuspectedOnlyWhenTheFinalTextIsShorter)
{
    struct Case {
        std::string longest, final;
        bool suspect;
    };
    const std::string forty2(42, 'w');
    for (const auto& c : {Case{forty2, "ten chars.", true}, Case{forty2, forty2, false}, Case{"", "x", false},
                          Case{"caf\xC3\xA9", "cafe", false}}) {
        Diagnostics::Utterance u;
        if (!c.longest.empty())
            u.partial(c.longest);
        u.finish("final", c.final, 1, std::nullopt);
        EXPECT_EQ(lastRecord()["suspect_truncation"], c.suspect) << c.longest << " / " << c.final;
    }
}

TEST_F(DiagnosticsTest, TimelineKeepsAtMost120PointsButLongestStillGrows)
{
    Diagnostics::Utterance u;
    for (int i = 1; i <= 130; ++i)
        u.partial(std::string(i, 'a'));
    EXPECT_EQ(u.partials.size(), 120u);
    EXPECT_EQ(u.longest.size(), 130u);
    u.finish("final", "", 0, std::nullopt);
    EXPECT_EQ(lastRecord()["partials"], 120);
}

TEST_F(DiagnosticsTest, RotatesFromFourMillionAndOneBytes)
{
    writeFile(timeline(), std::string(3'999'999, 'x') + "\n");
    Diagnostics::event("a");
    drainQueues();
    EXPECT_FALSE(fs::exists(timeline(1))); // 4,000,000 bytes: appended

    writeFile(timeline(1), "one");
    writeFile(timeline(2), "two");
    writeFile(timeline(3), "three");
    writeFile(timeline(), std::string(4'000'000, 'x') + "\n");
    Diagnostics::event("b");
    drainQueues();
    EXPECT_EQ(fs::file_size(timeline(1)), 4'000'001u);
    EXPECT_EQ(read(timeline(2)), "one");
    EXPECT_EQ(read(timeline(3)), "two");
    EXPECT_EQ(json::parse(read(timeline()))["name"], "b");
}

TEST_F(DiagnosticsTest, PurgeDeletesOnlyFilesOlderThanTheRetention)
{
    for (int n : {0, 1, 2})
        writeFile(timeline(n), "{}\n");
    writeFile(Log::directory() / "orvane.log", "log\n");
    ageFile(timeline(2), 8 * 24);
    ageFile(timeline(1), 6 * 24);
    ageFile(Log::directory() / "orvane.log", 30 * 24);
    for (int days : {0, -3}) {
        Diagnostics::purge(days);
        drainQueues();
        EXPECT_TRUE(fs::exists(timeline(2))) << days;
    }
    Diagnostics::purge(7);
    drainQueues();
    EXPECT_FALSE(fs::exists(timeline(2)));
    EXPECT_TRUE(fs::exists(timeline(1)));
    EXPECT_TRUE(fs::exists(timeline(0)));
    EXPECT_TRUE(fs::exists(Log::directory() / "orvane.log"));
}

TEST_F(DiagnosticsTest, ClearRunsAfterQueuedWritesAndKeepsTheLog)
{
    writeFile(Log::directory() / "diagnostics-extra.txt", "x");
    writeFile(Log::directory() / "orvane.log", "log\n");
    Diagnostics::event("before");
    Diagnostics::clear();
    EXPECT_FALSE(fs::exists(timeline()));
    EXPECT_FALSE(fs::exists(Log::directory() / "diagnostics-extra.txt"));
    EXPECT_TRUE(fs::exists(Log::directory() / "orvane.log"));
    Diagnostics::event("after");
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(DiagnosticsTest, ATimelineThatCannotBeOpenedIsSaidOnStandardErrorOnce)
{
    const fs::path elsewhere = platform.root() / "elsewhere.jsonl";
    writeFile(elsewhere, "");
    fs::create_symlink(elsewhere, Log::directory() / "diagnostics.jsonl");
    test::CapturedStderr captured(platform.root() / "stderr.txt");
    Diagnostics::event("first");
    Diagnostics::event("second");
    drainQueues();
    EXPECT_EQ(captured.text(), "orvane: diagnostics record lost: diagnostics.jsonl is a symbolic link\n");
    EXPECT_EQ(read(elsewhere), "");
}
