// Text insertion with a scripted keyboard, clipboard, accessibility and workspace in virtual time: the
// order of clipboard, paste and restore, the hand-back of focus, the focus anchor, copy-only, and the
// user's clipboard surviving copies and back-to-back insertions.
#include <gtest/gtest.h>

#include "LogSince.h"
#include "MemoryPasteboard.h"
#include "ScriptedAccessibility.h"
#include "ScriptedKeyboard.h"
#include "TestPlatform.h"
#include "dictation/AppFocus.h"
#include "dictation/FocusAnchor.h"
#include "dictation/TextInserter.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"

using namespace orvane;
using platform::PasteboardItem;
using platform::RunningApplication;
using test::MemoryPasteboard;

namespace {

const RunningApplication kEditor{700, "gedit", "gedit"};
const RunningApplication kTerminal{800, "xterm", "xterm"};
const RunningApplication kSelf{4242, "orvane", "orvane"};

class TextInserterTest : public ::testing::Test {
protected:
    TextInserterTest()
    {
        platform.services().keyboard = keyboard;
        platform.services().pasteboard = pasteboard;
        platform.services().accessibility = accessibility;
        platform.apply();
        platform.workspace().running = {kEditor, kTerminal, kSelf};
        platform.workspace().front = kEditor;
    }
    // Lines still queued are written while this test's folders are installed.
    ~TextInserterTest() override { Log::tail(0); }

    // The log lines written since the test began, one string per line without its date.
    std::vector<std::string> log() const { return logSince.lines(); }
    std::vector<std::string> insertLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : log()) {
            if (line.rfind("insert: ", 0) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    static std::vector<PasteboardItem> userContents()
    {
        return {{{{"text/html", {'<', 'b', '>'}}, {"text/plain", {'b'}}, {"image/png", {}}}},
                {{{"application/x-empty", {}}}},
                MemoryPasteboard::textItem("second")};
    }
    // What the clipboard gives back of userContents(): representations and items without data are gone.
    static std::vector<PasteboardItem> savedContents()
    {
        return {{{{"text/html", {'<', 'b', '>'}}, {"text/plain", {'b'}}}}, MemoryPasteboard::textItem("second")};
    }

    void waitForRestore() { platform.loop().advanceBy(3.0); }

    test::TestPlatform platform;
    std::shared_ptr<test::ScriptedKeyboard> keyboard = std::make_shared<test::ScriptedKeyboard>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<test::ScriptedAccessibility> accessibility = std::make_shared<test::ScriptedAccessibility>();
    test::LogSince logSince{"text inserter test"};
};

TEST_F(TextInserterTest, TextGoesOnTheClipboardThenIsPastedThenTheClipboardIsPutBack)
{
    pasteboard->copyFromAnotherApplication(userContents());
    platform.workspace().front = kTerminal;

    TextInserter::insert("hello world", kEditor, std::nullopt);
    EXPECT_EQ(pasteboard->string(), "hello world");
    EXPECT_TRUE(keyboard->pastes.empty());

    platform.loop().advanceBy(0.05);
    EXPECT_TRUE(keyboard->pastes.empty()) << "the paste waits 0.06 s";
    platform.loop().advanceBy(0.02);
    ASSERT_EQ(keyboard->pastes.size(), 1u);
    EXPECT_EQ(keyboard->pastes[0].gapSeconds, 0.020);
    EXPECT_EQ(pasteboard->string(), "hello world");
    EXPECT_EQ(insertLines(),
              (std::vector<std::string>{"insert: front=xterm orvaneActive=false focusRestored=false attempt=0"}));

    platform.loop().advanceBy(0.98);
    EXPECT_EQ(pasteboard->string(), "hello world") << "the restore comes 1.0 s after the paste";
    platform.loop().advanceBy(0.02);
    EXPECT_EQ(pasteboard->items, savedContents());
    waitForRestore();
    EXPECT_EQ(pasteboard->writes.size(), 2u) << "one write of the text, one restore";
}

TEST_F(TextInserterTest, TheDictatedTextStaysWhenNothingIsToBePutBack)
{
    struct Case {
        const char* name;
        bool restorePreference;
        bool emptyClipboard;
        bool unreadable;
    };
    for (const Case& c : {Case{"restore switched off", false, false, false}, Case{"empty clipboard", true, true, false},
                          Case{"no item list", true, false, true}}) {
        SCOPED_TRACE(c.name);
        Prefs::setRestoreClipboard(c.restorePreference);
        pasteboard->copyFromAnotherApplication(c.emptyClipboard ? std::vector<PasteboardItem>{} : userContents());
        pasteboard->unreadable = c.unreadable;
        keyboard->pastes.clear();

        TextInserter::insert("kept", kEditor, std::nullopt);
        pasteboard->unreadable = false;
        waitForRestore();
        EXPECT_EQ(keyboard->pastes.size(), 1u);
        EXPECT_EQ(pasteboard->items, (std::vector<PasteboardItem>{MemoryPasteboard::textItem("kept")}));
    }
}

TEST_F(TextInserterTest, CopyOnlyLeavesTheTextOnTheClipboardAndPastesNothing)
{
    Prefs::setInsertMode(InsertMode::copyOnly);
    pasteboard->copyFromAnotherApplication("before");

    TextInserter::insert("only copied", kEditor, std::nullopt);
    waitForRestore();

    EXPECT_EQ(pasteboard->string(), "only copied");
    EXPECT_TRUE(keyboard->pastes.empty());
    EXPECT_TRUE(insertLines().empty());
    EXPECT_EQ(platform.loop().pending(), 0u);
}

TEST_F(TextInserterTest, ACopyMadeBeforeTheRestoreWins)
{
    pasteboard->copyFromAnotherApplication("user's old copy");
    TextInserter::insert("dictated", kEditor, std::nullopt);
    platform.loop().advanceBy(0.5);
    pasteboard->copyFromAnotherApplication("user's new copy");
    waitForRestore();

    EXPECT_EQ(pasteboard->string(), "user's new copy");
    EXPECT_EQ(log().back(), "insert: clipboard changed after the paste; keeping the new contents");
}

TEST_F(TextInserterTest, TwoInsertionsWithinTheRestoreWindowPutBackTheUsersOriginal)
{
    pasteboard->copyFromAnotherApplication(userContents());
    TextInserter::insert("first", kEditor, std::nullopt);
    platform.loop().advanceBy(0.5); // the first is pasted, its restore is due at 1.06 s
    TextInserter::insert("second dictation", kEditor, std::nullopt);

    platform.loop().advanceBy(0.6); // past the first restore, before the second
    EXPECT_EQ(pasteboard->string(), "second dictation") << "the first restore must not undo the second text";
    waitForRestore();

    EXPECT_EQ(keyboard->pastes.size(), 2u);
    EXPECT_EQ(pasteboard->items, savedContents());

    // Once put back, a new insertion saves the clipboard afresh.
    pasteboard->copyFromAnotherApplication("later copy");
    TextInserter::insert("third", kEditor, std::nullopt);
    waitForRestore();
    EXPECT_EQ(pasteboard->string(), "later copy");
}

TEST_F(TextInserterTest, HandsTheFocusBackWhileThisApplicationHasNoActiveWindow)
{
    AppFocus::start();                         // sees the editor in front
    platform.workspace().front = std::nullopt; // the settings window closed, no window is active

    TextInserter::insert("text", kEditor, std::nullopt);
    platform.loop().advanceBy(0.07);
    EXPECT_TRUE(keyboard->pastes.empty());
    EXPECT_EQ(platform.workspace().activated, std::vector<int>{kEditor.pid});

    platform.workspace().front = kEditor; // the editor took the focus again
    platform.loop().advanceBy(0.1);
    EXPECT_TRUE(keyboard->pastes.empty()) << "the next attempt comes 0.15 s after the hand-back";
    platform.loop().advanceBy(0.06);
    EXPECT_EQ(keyboard->pastes.size(), 1u);
    EXPECT_EQ(insertLines(),
              (std::vector<std::string>{"insert: orvane frontmost with no key window; handing focus back to gedit",
                                        "insert: front=gedit orvaneActive=false focusRestored=false attempt=1"}));
}

TEST_F(TextInserterTest, TheFourthDeliveryPastesWhateverIsInFront)
{
    AppFocus::start();
    platform.workspace().front = std::nullopt;

    TextInserter::insert("text", kEditor, std::nullopt);
    platform.loop().advanceBy(0.06 + 3 * 0.15 - 0.02);
    EXPECT_TRUE(keyboard->pastes.empty());
    platform.loop().advanceBy(0.04);
    EXPECT_EQ(keyboard->pastes.size(), 1u);
    const std::string handBack = "insert: orvane frontmost with no key window; handing focus back to gedit";
    EXPECT_EQ(insertLines(), (std::vector<std::string>{handBack, handBack, handBack,
                                                       "insert: front=- orvaneActive=false focusRestored=false "
                                                       "attempt=3"}));
}

TEST_F(TextInserterTest, NoHandBackWhenThisApplicationHasAnActiveWindowOrTheOtherOneEnded)
{
    AppFocus::start();
    platform.workspace().front = kSelf; // the settings window is active: the paste goes there
    TextInserter::insert("into settings", kEditor, std::nullopt);
    platform.loop().advanceBy(0.07);
    EXPECT_EQ(insertLines().back(), "insert: front=orvane orvaneActive=true focusRestored=false attempt=0");

    platform.workspace().front = std::nullopt;
    platform.workspace().running = {kSelf}; // the editor has ended
    TextInserter::insert("nowhere", kEditor, std::nullopt);
    platform.loop().advanceBy(0.07);
    EXPECT_EQ(insertLines().back(), "insert: front=- orvaneActive=false focusRestored=false attempt=0");
    EXPECT_TRUE(platform.workspace().activated.empty());
    EXPECT_EQ(keyboard->pastes.size(), 2u);
}

TEST_F(TextInserterTest, TheAnchorIsFocusedAgainOnlyWhileItsApplicationIsInFront)
{
    struct Case {
        const char* name;
        RunningApplication front;
        bool focusSucceeds;
        bool expectRequest;
        const char* expectLine;
    };
    const FocusAnchor anchor{kEditor.pid, "0x3a00007"};
    for (const Case& c : {Case{"its application in front", kEditor, true, true,
                               "insert: front=gedit orvaneActive=false focusRestored=true attempt=0"},
                          Case{"the element is gone", kEditor, false, true,
                               "insert: front=gedit orvaneActive=false focusRestored=false attempt=0"},
                          Case{"the user switched to another application", kTerminal, true, false,
                               "insert: front=xterm orvaneActive=false focusRestored=false attempt=0"}}) {
        SCOPED_TRACE(c.name);
        platform.workspace().front = c.front;
        platform.workspace().activated.clear();
        accessibility->focusRequests.clear();
        accessibility->focusSucceeds = c.focusSucceeds;
        keyboard->pastes.clear();

        TextInserter::insert("text", kEditor, anchor);
        platform.loop().advanceBy(0.07);

        EXPECT_EQ(keyboard->pastes.size(), 1u);
        EXPECT_EQ(insertLines().back(), c.expectLine);
        using Request = test::ScriptedAccessibility::FocusRequest;
        const std::vector<Request> expected =
            c.expectRequest ? std::vector<Request>{{anchor.pid, anchor.element}} : std::vector<Request>{};
        EXPECT_EQ(accessibility->focusRequests, expected);
        EXPECT_EQ(platform.workspace().activated, c.expectRequest ? std::vector<int>{kEditor.pid} : std::vector<int>{});
    }
}

TEST_F(TextInserterTest, AnAnchorIsCapturedOnlyForAnotherLiveApplicationWithAFocusedElement)
{
    accessibility->focused = {{kEditor.pid, "0x1200004"}, {kSelf.pid, "0x500001"}, {1234, "0x9"}};
    const RunningApplication ended{1234, "ended", "ended"};
    const RunningApplication unnamedSelf{4243, "orvane", ""};

    const auto captured = FocusAnchor::capture(kEditor);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->pid, kEditor.pid);
    EXPECT_EQ(captured->element, "0x1200004");

    EXPECT_FALSE(FocusAnchor::capture(std::nullopt));
    EXPECT_FALSE(FocusAnchor::capture(kSelf));
    EXPECT_FALSE(FocusAnchor::capture(ended));
    EXPECT_FALSE(FocusAnchor::capture(kTerminal)) << "no focused element";
    platform.workspace().running.push_back(unnamedSelf);
    EXPECT_FALSE(FocusAnchor::capture(unnamedSelf)) << "the same identifier counts as this application";
}

TEST_F(TextInserterTest, AppFocusFollowsAnnouncedActivationsOfOtherLiveApplications)
{
    platform.workspace().front = kEditor;
    AppFocus::start();
    AppFocus::start(); // a second call changes nothing
    platform.workspace().front = kSelf;
    EXPECT_EQ(AppFocus::lastExternal()->pid, kEditor.pid);

    auto announce = [&](const std::optional<RunningApplication>& front) {
        platform.workspace().front = front;
        platform.services().notifications->post(AppFocus::activationNotification);
        platform.workspace().front = kSelf;
    };
    announce(kTerminal);
    EXPECT_EQ(AppFocus::lastExternal()->pid, kTerminal.pid);
    announce(RunningApplication{1234, "ended", "ended"}); // not running any more
    announce(kSelf);
    announce(std::nullopt);
    EXPECT_EQ(AppFocus::lastExternal()->pid, kTerminal.pid);
}

} // namespace
