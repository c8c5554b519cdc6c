#include <gtest/gtest.h>

#include <QGuiApplication>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MemoryPasteboard.h"
#include "X11Session.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/qt/QtPasteboard.h"

namespace orvane {
namespace {

using platform::PasteboardData;
using platform::PasteboardItem;
using test::x11::waitUntil;

int argc = 1;
char arg0[] = "platform_qt_pasteboard_test";
char* argv[] = {arg0, nullptr};

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

const std::string kText = "text/plain";
// A type only one application knows, with bytes that are not text.
const std::string kPrivateType = "application/x-orvane-test";
const std::vector<std::uint8_t> kPrivateBytes = {0x00, 0xff, 0x10, 0x00, 0x7f, 0x80};

// The real clipboard on Xvfb. The other application is xclip: it copies from a file and stays in the
// foreground to serve its copy, and it reads the clipboard as any application pastes. While xclip reads,
// the event loop runs, so that this process can answer for the contents it holds.
class QtClipboard {
public:
    static void setUpSuite()
    {
        qputenv("QT_QPA_PLATFORM", "xcb");
        s_application = new QGuiApplication(argc, argv);
    }
    static void tearDownSuite()
    {
        delete s_application;
        s_application = nullptr;
    }
    static bool available(std::string& why)
    {
        if (!test::x11::hasDisplay()) {
            why = "no X server: this test runs under xvfb-run";
            return false;
        }
        if (::access(kXclip, X_OK) != 0) {
            why = "the x11 tests need the package xclip";
            return false;
        }
        return true;
    }

    QtClipboard() : pasteboard(platform::makeQtPasteboard()) {}
    ~QtClipboard()
    {
        for (auto& child : m_servers) {
            child->terminate();
            child->wait();
        }
    }

    static void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

    void copyAsAnotherApplication(const std::string& type, const std::vector<std::uint8_t>& bytes)
    {
        const auto file = m_folder.path() / ("copy" + std::to_string(m_servers.size()));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto before = pasteboard->changeCount();
        auto child = m_launcher->spawn({kXclip,
                                        {"-quiet", "-selection", "clipboard", "-t", type, "-i", file.string()},
                                        std::nullopt,
                                        std::nullopt});
        ASSERT_TRUE(child.ok()) << child.error();
        m_servers.push_back(child.value());
        ASSERT_TRUE(waitUntil([&] { return pasteboard->changeCount() > before; }, pump))
            << "the copy of the other application was never noticed";
    }

    // What another application gets when it pastes `type` (xclip's error text when there is none).
    std::vector<std::uint8_t> readAsAnotherApplication(const std::string& type)
    {
        const auto file = m_folder.path() / ("paste" + std::to_string(m_reads++));
        auto child =
            m_launcher->spawn({kXclip, {"-o", "-selection", "clipboard", "-t", type}, std::nullopt, file.string()});
        EXPECT_TRUE(child.ok());
        if (!child.ok())
            return {};
        EXPECT_TRUE(waitUntil([&] { return !child.value()->isRunning(); }, pump)) << "xclip -o never ended";
        child.value()->wait();
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::shared_ptr<platform::Pasteboard> pasteboard;

private:
    static constexpr const char* kXclip = "/usr/bin/xclip";
    static QGuiApplication* s_application;
    test::TempFolder m_folder;
    std::shared_ptr<platform::ProcessLauncher> m_launcher = platform::makePosixProcessLauncher();
    std::vector<std::shared_ptr<platform::ChildProcess>> m_servers;
    int m_reads = 0;
};
QGuiApplication* QtClipboard::s_application = nullptr;

// The fake the logic's tests use, held to the same contract.
class MemoryClipboard {
public:
    static void setUpSuite() {}
    static void tearDownSuite() {}
    static bool available(std::string&) { return true; }
    static void pump() {}

    void copyAsAnotherApplication(const std::string& type, const std::vector<std::uint8_t>& bytes)
    {
        memory->copyFromAnotherApplication({PasteboardItem{{{type, bytes}}}});
    }
    std::vector<std::uint8_t> readAsAnotherApplication(const std::string& type)
    {
        for (const auto& item : memory->items) {
            for (const auto& representation : item.representations) {
                if (representation.type == type)
                    return representation.bytes;
            }
        }
        return {};
    }

    std::shared_ptr<test::MemoryPasteboard> memory = std::make_shared<test::MemoryPasteboard>();
    std::shared_ptr<platform::Pasteboard> pasteboard = memory;
};

template <class Clipboard> class PasteboardContractTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string why;
        if (Clipboard::available(why))
            Clipboard::setUpSuite();
    }
    static void TearDownTestSuite() { Clipboard::tearDownSuite(); }
    void SetUp() override
    {
        std::string why;
        if (!Clipboard::available(why))
            GTEST_SKIP() << why;
        clipboard = std::make_unique<Clipboard>();
    }

    const PasteboardData* find(const std::vector<PasteboardItem>& items, const std::string& type)
    {
        for (const auto& item : items) {
            for (const auto& representation : item.representations) {
                if (representation.type == type)
                    return &representation;
            }
        }
        return nullptr;
    }

    std::unique_ptr<Clipboard> clipboard;
};

using Clipboards = ::testing::Types<QtClipboard, MemoryClipboard>;
class ClipboardNames {
public:
    template <class T> static std::string GetName(int) { return std::is_same_v<T, QtClipboard> ? "Qt" : "Memory"; }
};
TYPED_TEST_SUITE(PasteboardContractTest, Clipboards, ClipboardNames);

// The insertion's round trip: the user's contents are saved, the dictated text is pasted from the
// clipboard, and the user's contents come back, every type with its exact bytes.
TYPED_TEST(PasteboardContractTest, RestoreGivesTheUserTheirContentsBack)
{
    auto& clipboard = *this->clipboard;
    auto& pasteboard = *clipboard.pasteboard;
    clipboard.copyAsAnotherApplication(kPrivateType, kPrivateBytes);
    const auto snapshot = pasteboard.snapshot();
    ASSERT_TRUE(snapshot);
    const auto* saved = this->find(*snapshot, kPrivateType);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->bytes, kPrivateBytes);
    EXPECT_FALSE(pasteboard.string()) << "a clipboard without text has no string";

    const auto beforeWrite = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.setString("dictated words, ünïcødé"));
    EXPECT_GT(pasteboard.changeCount(), beforeWrite);
    EXPECT_EQ(pasteboard.string(), "dictated words, ünïcødé");
    EXPECT_EQ(clipboard.readAsAnotherApplication(std::is_same_v<TypeParam, QtClipboard> ? "UTF8_STRING" : kText),
              bytesOf("dictated words, ünïcødé"));

    const auto beforeRestore = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.restore(*snapshot));
    EXPECT_GT(pasteboard.changeCount(), beforeRestore);
    EXPECT_EQ(clipboard.readAsAnotherApplication(kPrivateType), kPrivateBytes);
    EXPECT_FALSE(pasteboard.string());
}

TYPED_TEST(PasteboardContractTest, UsersTextSurvivesTheRoundTrip)
{
    auto& clipboard = *this->clipboard;
    auto& pasteboard = *clipboard.pasteboard;
    const std::string users = "the user's own words\nsecond line";
    clipboard.copyAsAnotherApplication(std::is_same_v<TypeParam, QtClipboard> ? "UTF8_STRING" : kText, bytesOf(users));
    EXPECT_EQ(pasteboard.string(), users);
    const auto snapshot = pasteboard.snapshot();
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(pasteboard.setString("dictated"));
    ASSERT_TRUE(pasteboard.restore(*snapshot));
    EXPECT_EQ(pasteboard.string(), users);
    EXPECT_EQ(clipboard.readAsAnotherApplication(std::is_same_v<TypeParam, QtClipboard> ? "UTF8_STRING" : kText),
              bytesOf(users));
}

// The count tells "still ours" from "the user copied meanwhile": it moves on every write and every copy
// of another application, never on a read.
TYPED_TEST(PasteboardContractTest, ChangeCountMovesOnWritesAndCopiesOnly)
{
    auto& clipboard = *this->clipboard;
    auto& pasteboard = *clipboard.pasteboard;
    ASSERT_TRUE(pasteboard.setString("dictated"));
    const auto ours = pasteboard.changeCount();
    EXPECT_EQ(pasteboard.string(), "dictated");
    ASSERT_TRUE(pasteboard.snapshot());
    clipboard.readAsAnotherApplication(kText);
    test::x11::keepPumping(TypeParam::pump, std::is_same_v<TypeParam, QtClipboard> ? 0.2 : 0.0);
    EXPECT_EQ(pasteboard.changeCount(), ours);

    clipboard.copyAsAnotherApplication(kText, bytesOf("copied by the user"));
    EXPECT_GT(pasteboard.changeCount(), ours);
    EXPECT_EQ(pasteboard.string(), "copied by the user");
}

TYPED_TEST(PasteboardContractTest, RestoringNothingEmptiesTheClipboard)
{
    auto& pasteboard = *this->clipboard->pasteboard;
    ASSERT_TRUE(pasteboard.setString("dictated"));
    const auto before = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.restore({}));
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_FALSE(pasteboard.string());
    const auto snapshot = pasteboard.snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->empty());
}

} // namespace
} // namespace orvane
