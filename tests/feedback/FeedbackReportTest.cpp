#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "FeedbackFixture.h"
#include "feedback/FeedbackPayload.h"
#include "feedback/FeedbackSubmitter.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

using namespace orvane;
using test::FeedbackTest;

namespace {

constexpr char kID[] = "6F9619FF-8B86-4D11-B42D-00C04FC964FF";
constexpr char kAt[] = "2026-03-05T09:14:07Z";

FeedbackDraft draft(bool logs, bool transcript, bool systemInfo)
{
    return FeedbackDraft{FeedbackKind::idea, "It works", "", logs, transcript, systemInfo};
}

// The keys of a JSON text, in the order written, one per line.
std::vector<std::string> keyLines(const std::string& text)
{
    std::vector<std::string> keys;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        const auto end = l.find("\": ");
        if (l.starts_with("  \"") && end != std::string::npos)
            keys.push_back(l.substr(3, end - 3));
    }
    return keys;
}

// "major.minor.patch" in decimal numbers.
bool isVersion(const std::string& text)
{
    int numbers = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && digits > 0) {
            ++numbers;
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0 && numbers == 2;
}

std::set<std::string> keysOf(const std::string& json)
{
    std::set<std::string> keys;
    const nlohmann::json object = nlohmann::json::parse(json);
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.insert(it.key());
    return keys;
}

FeedbackPayload fullPayload()
{
    FeedbackPayload p;
    p.schema = "orvane.feedback/1";
    p.id = kID;
    p.createdAt = kAt;
    p.appVersion = "1.2.3";
    p.build = "42";
    p.osVersion = "6.1.0";
    p.architecture = "x86_64";
    p.installID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    p.kind = "bug";
    p.message = "Paste went to /dev/null \xE2\x80\x94 \"twice\"";
    p.email = "a@b.example";
    p.logs = "line 1\nline 2\n";
    p.transcript = "open ~/notes/a.txt";
    return p;
}

} // namespace

TEST(FeedbackKind, ListsItsCasesInOrderByStoredString)
{
    const auto cases = allCases<FeedbackKind>();
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(caseName(cases[0]), "bug");
    EXPECT_EQ(caseName(cases[1]), "idea");
    EXPECT_EQ(caseName(cases[2]), "praise");
    EXPECT_EQ(caseNamed<FeedbackKind>("praise"), FeedbackKind::praise);
    EXPECT_EQ(caseNamed<FeedbackKind>("Bug"), std::nullopt);
    EXPECT_EQ(caseNamed<FeedbackKind>(""), std::nullopt);
}

// The exact texts: sorted keys, one per line in the body with "/" unescaped; compact with "\/" in the
// outbox form. Both decode back to the same report.
TEST(FeedbackPayload, EncodesTheBodyAndTheOutboxForm)
{
    const FeedbackPayload p = fullPayload();
    const std::string body = FeedbackSubmitter::encoded(p);
    EXPECT_EQ(body, "{\n"
                    "  \"app_version\": \"1.2.3\",\n"
                    "  \"architecture\": \"x86_64\",\n"
                    "  \"build\": \"42\",\n"
                    "  \"created_at\": \"2026-03-05T09:14:07Z\",\n"
                    "  \"email\": \"a@b.example\",\n"
                    "  \"id\": \"6F9619FF-8B86-4D11-B42D-00C04FC964FF\",\n"
                    "  \"install_id\": \"0F8FAD5B-D9CB-469F-A165-70867728950E\",\n"
                    "  \"kind\": \"bug\",\n"
                    "  \"logs\": \"line 1\\nline 2\\n\",\n"
                    "  \"message\": \"Paste went to /dev/null \xE2\x80\x94 \\\"twice\\\"\",\n"
                    "  \"os_version\": \"6.1.0\",\n"
                    "  \"schema\": \"orvane.feedback/1\",\n"
                    "  \"transcript\": \"open ~/notes/a.txt\"\n"
                    "}");
    EXPECT_EQ(p.compactJSON(),
              "{\"app_version\":\"1.2.3\",\"architecture\":\"x86_64\",\"build\":\"42\","
              "\"created_at\":\"2026-03-05T09:14:07Z\",\"email\":\"a@b.example\","
              "\"id\":\"6F9619FF-8B86-4D11-B42D-00C04FC964FF\",\"install_id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\","
              "\"kind\":\"bug\",\"logs\":\"line 1\\nline 2\\n\","
              "\"message\":\"Paste went to \\/dev\\/null \xE2\x80\x94 \\\"twice\\\"\",\"os_version\":\"6.1.0\","
              "\"schema\":\"orvane.feedback\\/1\",\"transcript\":\"open ~\\/notes\\/a.txt\"}");

    for (const std::string& text : {body, p.compactJSON()}) {
        auto decoded = FeedbackPayload::decode(text);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded.value(), p);
    }

    FeedbackPayload bare = p;
    bare.appVersion = bare.build = bare.osVersion = bare.architecture = bare.email = bare.logs = bare.transcript =
        std::nullopt;
    EXPECT_EQ(keyLines(FeedbackSubmitter::encoded(bare)),
              (std::vector<std::string>{"created_at", "id", "install_id", "kind", "message", "schema"}));
    EXPECT_EQ(FeedbackSubmitter::encoded(bare).find(": null"), std::string::npos);
}

TEST(FeedbackPayload, DecodesByItsRules)
{
    const std::string required = R"("schema":"orvane.feedback/1","id":"x","kind":"k","message":"m",)"
                                 R"("created_at":"t","install_id":"i")";
    struct Case {
        const char* name;
        std::string json;
        bool decodes;
    };
    const Case cases[] = {
        {"required keys only", "{" + required + "}", true},
        {"a kind that names no kind", "{" + required + R"(,"kind":"complaint"})", true},
        {"null optional keys", "{" + required + R"(,"email":null,"logs":null,"transcript":null,"build":null})", true},
        {"keys not listed", "{" + required + R"(,"extra":5,"nested":{"a":[1]}})", true},
        {"an optional number", "{" + required + R"(,"build":42})", false},
        {"an optional Boolean", "{" + required + R"(,"email":false})", false},
        {"no install_id", R"({"schema":"s","id":"x","kind":"k","message":"m","created_at":"t"})", false},
        {"no schema", R"({"id":"x","kind":"k","message":"m","created_at":"t","install_id":"i"})", false},
        {"no created_at", R"({"schema":"s","id":"x","kind":"k","message":"m","install_id":"i"})", false},
        {"a null required key",
         R"({"schema":"s","id":null,"kind":"k","message":"m","created_at":"t","install_id":"i"})", false},
        {"a number for message", R"({"schema":"s","id":"x","kind":"k","message":1,"created_at":"t","install_id":"i"})",
         false},
        {"broken JSON", "{" + required, false},
        {"an array", "[" + std::string("\"schema\"") + "]", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = FeedbackPayload::decode(c.json);
        EXPECT_EQ(decoded.ok(), c.decodes) << (decoded ? "" : decoded.error());
    }

    const auto nulls = FeedbackPayload::decode("{" + required + R"(,"email":null,"logs":"L"})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls.value().email, std::nullopt);
    EXPECT_EQ(nulls.value().logs, "L");
    EXPECT_EQ(nulls.value().kind, "k");
    EXPECT_NE(FeedbackPayload::decode(R"({"schema":"s"})").error().find("id"), std::string::npos);
}

// Each switch adds exactly its fields, whatever the others say.
TEST_F(FeedbackTest, PayloadAttachesWhatTheSwitchesSay)
{
    std::string log;
    for (int i = 0; log.size() < 70'000; ++i)
        log +=
            "2026-03-05T09:14:07Z line " + std::to_string(i) + " saved to /tmp/orvane " + std::string(60, 'x') + "\n";
    writeFile(Log::directory() / "orvane.log", log);
    History::append("open https://example.org/a", 1.5, 0.25, "apple-on-device");
    platform.workspace().version = "1.2.3";

    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    const std::string release = names.release;

    for (int mask = 0; mask < 8; ++mask) {
        const bool logs = mask & 1, transcript = mask & 2, system = mask & 4;
        SCOPED_TRACE("logs " + std::to_string(logs) + ", transcript " + std::to_string(transcript) + ", system " +
                     std::to_string(system));
        const FeedbackPayload p = FeedbackSubmitter::payload(draft(logs, transcript, system), kID, kAt);

        std::set<std::string> expected{"schema", "id", "created_at", "install_id", "kind", "message"};
        if (logs)
            expected.insert("logs");
        if (transcript)
            expected.insert("transcript");
        if (system)
            expected.insert({"app_version", "build", "os_version", "architecture"});
        const std::string body = FeedbackSubmitter::encoded(p);
        EXPECT_EQ(keysOf(body), expected);
        const auto lines = keyLines(body);
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
        EXPECT_EQ(lines.size(), expected.size());

        EXPECT_EQ(p.schema, "orvane.feedback/1");
        EXPECT_EQ(p.id, kID);
        EXPECT_EQ(p.createdAt, kAt);
        EXPECT_EQ(p.kind, "idea");
        EXPECT_EQ(p.message, "It works");
        if (logs) {
            // The last 64,000 bytes at most, starting at a line.
            ASSERT_TRUE(p.logs);
            EXPECT_LE(p.logs->size(), 64'000u);
            EXPECT_GT(p.logs->size(), 63'800u);
            EXPECT_TRUE(log.ends_with(*p.logs));
            EXPECT_NE(body.find("saved to /tmp/orvane"), std::string::npos); // "/" unescaped
        }
        if (transcript) {
            EXPECT_EQ(p.transcript, "open https://example.org/a");
        }
        if (system) {
            EXPECT_EQ(p.appVersion, "1.2.3");
            EXPECT_EQ(p.build, std::string(ORVANE_BUILD_NUMBER).empty() ? "0" : ORVANE_BUILD_NUMBER);
            EXPECT_EQ(p.architecture, std::string(names.machine));
            ASSERT_TRUE(p.osVersion);
            std::string osRelease = test::readFile("/etc/os-release");
            if (osRelease.empty())
                osRelease = test::readFile("/usr/lib/os-release");
            EXPECT_EQ(*p.osVersion, FeedbackSubmitter::osVersion(osRelease, release));
        }
        EXPECT_EQ(FeedbackSubmitter::preview(draft(logs, transcript, system), kID, kAt), body);
    }
}

// The distribution is what a reader of a report wants to know; the kernel release stands in without one.
TEST(FeedbackOSVersion, IsTheDistributionsNameElseTheKernelRelease)
{
    const struct {
        const char* osRelease;
        const char* version;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Arch\nPRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=Gentoo\r\n", "Gentoo"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\o/\"", "Say \"hi\" \\o/"},
        {"# PRETTY_NAME=\"commented out\"\nNAME=x\n", "6.1.0"},
        {"PRETTY_NAME=\"  \"\n", "6.1.0"},
        {"", "6.1.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackSubmitter::osVersion(c.osRelease, "6.1.0-18-amd64"), c.version) << c.osRelease;
    EXPECT_EQ(FeedbackSubmitter::osVersion("", "6.1"), "6.1.0");
    EXPECT_EQ(FeedbackSubmitter::osVersion("", ""), "0.0.0");
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_TRUE(isVersion(FeedbackSubmitter::osVersion("", names.release))) << names.release;
}

TEST_F(FeedbackTest, PayloadTrimsTheMessageAndKeepsTheEmailAsTyped)
{
    struct Case {
        std::string message, email;
        std::string sentMessage;
        std::optional<std::string> sentEmail;
    };
    const Case cases[] = {
        {"  Paste failed\n", "", "Paste failed", std::nullopt},
        {" \n\t \n", " ", "", " "},
        {"\xE2\x80\x83no-break\xC2\xA0", " me@example.org ", "no-break", " me@example.org "},
        {"two\nlines", "x", "two\nlines", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const FeedbackPayload p = FeedbackSubmitter::payload(
            FeedbackDraft{FeedbackKind::bug, c.message, c.email, false, false, false}, kID, kAt);
        EXPECT_EQ(p.message, c.sentMessage);
        EXPECT_EQ(p.email, c.sentEmail);
        EXPECT_EQ(keysOf(FeedbackSubmitter::encoded(p)).count("email"), c.sentEmail ? 1u : 0u);
    }
}

TEST_F(FeedbackTest, PayloadWithoutLogOrHistory)
{
    const FeedbackPayload p = FeedbackSubmitter::payload(draft(true, true, false), kID, kAt);
    EXPECT_EQ(p.logs, "");
    EXPECT_EQ(p.transcript, std::nullopt);
    const std::string body = FeedbackSubmitter::encoded(p);
    EXPECT_NE(body.find("\"logs\": \"\""), std::string::npos);
    EXPECT_EQ(body.find("transcript"), std::string::npos);

    platform.workspace().version = "";
    EXPECT_EQ(FeedbackSubmitter::payload(draft(false, false, true), kID, kAt).appVersion, "0");
}

TEST_F(FeedbackTest, InstallIDIsCreatedOnceAndKept)
{
    auto& defaults = platform::defaults();
    ASSERT_FALSE(defaults.object("installID"));

    const std::string first = FeedbackSubmitter::payload(draft(false, false, false), kID, kAt).installID;
    // A random (version 4) UUID in upper-case canonical text.
    EXPECT_TRUE(FeedbackSubmitter::isUUIDShaped(first)) << first;
    EXPECT_EQ(first.find_first_of("abcdef"), std::string::npos) << first;
    EXPECT_EQ(first[14], '4') << first;
    EXPECT_NE(std::string("89AB").find(first[19]), std::string::npos) << first;
    EXPECT_EQ(defaults.string("installID"), first);
    EXPECT_NE(FeedbackSubmitter::preview(draft(false, false, false), "other", kAt).find(first), std::string::npos);
    EXPECT_EQ(FeedbackSubmitter::installID(), first);

    defaults.remove("installID");
    EXPECT_NE(FeedbackSubmitter::installID(), first); // random, not derived from anything

    defaults.setString("installID", "");
    EXPECT_EQ(FeedbackSubmitter::payload(draft(false, false, false), kID, kAt).installID, "");
    EXPECT_EQ(defaults.string("installID"), "");
}

TEST(FeedbackSubmitter, RecognisesUUIDShapedIDs)
{
    EXPECT_TRUE(FeedbackSubmitter::isUUIDShaped("6F9619FF-8B86-4D11-B42D-00C04FC964FF"));
    EXPECT_TRUE(FeedbackSubmitter::isUUIDShaped("6f9619ff-8b86-4d11-b42d-00c04fc964ff"));
    for (const char* id : {"", "6F9619FF8B864D11B42D00C04FC964FF", "6F9619FF-8B86-4D11-B42D-00C04FC964F",
                           "6F9619FF-8B86-4D11-B42D-00C04FC964FFF", "6F9619FF-8B86-4D11-B42D_00C04FC964FF",
                           "6G9619FF-8B86-4D11-B42D-00C04FC964FF", "../../../../../../etc/passwd-0000000",
                           "6F9619FF-8B86-4D11-B42D-00C04FC964F/"})
        EXPECT_FALSE(FeedbackSubmitter::isUUIDShaped(id)) << id;
}
