#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "LogSince.h"
#include "OffscreenApp.h"
#include "ScriptedHttp.h"
#include "dictation/AppFocus.h"
#include "feedback/FeedbackPreview.h"
#include "feedback/FeedbackSubmitter.h"
#include "feedback/FeedbackView.h"
#include "feedback/FeedbackWindowController.h"
#include "foundations/History.h"
#include "foundations/Prefs.h"
#include "foundations/kit/ChipPicker.h"
#include "foundations/kit/KitLabel.h"
#include "foundations/kit/QtColor.h"
#include "foundations/kit/ThemeStyle.h"
#include "foundations/kit/WindowHook.h"
#include "foundations/kit/WindowTheme.h"
#include "platform/Platform.h"
#include "platform/Text.h"

using namespace orvane;
using platform::HttpError;
using platform::HttpResponse;
namespace fs = std::filesystem;

namespace {

const std::string kPrimary = "https://127.0.0.1:8443/v1/feedback";
const std::string kFallback = "https://127.0.0.2:8443/v1/feedback";

class FeedbackWindowTest : public test::ViewTest {
protected:
    FeedbackWindowTest()
    {
        platform.services().http = http;
        platform.apply();
        FeedbackSubmitter::setEndpoints(FeedbackSubmitter::Endpoints{kPrimary, kFallback});
    }
    ~FeedbackWindowTest() override
    {
        // End every form this test left, as Cancel does, so the next test starts with an empty slot.
        for (QWidget* window : windows())
            if (auto* cancel = window->findChild<QPushButton*>(QStringLiteral("cancel")))
                cancel->click();
        flushDeletes();
        FeedbackSubmitter::setEndpoints(std::nullopt);
        WindowHook::set(nullptr);
    }

    // Windows closed by the form are deleted when the event loop next runs; here, now.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The feedback windows that exist (shown or hidden), once closed ones are gone.
    static std::vector<QWidget*> windows()
    {
        flushDeletes();
        std::vector<QWidget*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowTitle() == QStringLiteral("Send Feedback"))
                found.push_back(window);
        return found;
    }
    static QWidget* window()
    {
        const auto all = windows();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all.front();
    }
    static FeedbackView* form() { return window() ? window()->findChild<FeedbackView*>() : nullptr; }
    template <class W> static W* control(const char* name)
    {
        W* found = form()->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void type(const std::string& message)
    {
        control<QPlainTextEdit>("message")->setPlainText(QString::fromStdString(message));
    }
    static std::string statusText() { return control<KitLabel>("status")->text().toStdString(); }

    std::vector<std::string> opened(const test::LogSince& log) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : log.lines())
            if (line.rfind("feedback window opened", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    std::shared_ptr<test::ScriptedHttp> http = std::make_shared<test::ScriptedHttp>();
};

} // namespace

TEST_F(FeedbackWindowTest, ShowingTwiceGivesOneWindowAndLogsOnceAfterLettingFocusTrackingLook)
{
    test::LogSince log("show twice");
    // Whether a form was on screen at each notice: the first one comes before the window shows.
    std::vector<bool> shownAtNotice;
    auto observation = platform::notifications().observe(AppFocus::activationNotification, [&] {
        const auto all = windows();
        shownAtNotice.push_back(!all.empty() && all.front()->isVisible());
    });
    std::vector<QWidget*> hooked;
    WindowHook::set([&](QWidget* w) { hooked.push_back(w); });

    FeedbackWindowController::show(std::nullopt);
    QWidget* first = window();
    ASSERT_NE(first, nullptr);
    FeedbackWindowController::show(std::nullopt);
    EXPECT_EQ(window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(shownAtNotice, (std::vector<bool>{false, true}));
    EXPECT_EQ(opened(log), std::vector<std::string>{"feedback window opened"});
    EXPECT_EQ(hooked, std::vector<QWidget*>{first}); // the main menu's shortcuts, once

    EXPECT_EQ(first->minimumSize().expandedTo(QSize(560, 520)), first->minimumSize());
    EXPECT_GE(first->width(), 560);
    EXPECT_GE(first->height(), 560);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);

    // The form starts as a bug report with the log and system information attached, no transcript.
    FeedbackView* view = form();
    EXPECT_EQ(view->draft().kind, FeedbackKind::bug);
    EXPECT_TRUE(view->draft().includeLogs);
    EXPECT_FALSE(view->draft().includeTranscript);
    EXPECT_TRUE(view->draft().includeSystemInfo);
    EXPECT_TRUE(FeedbackSubmitter::isUUIDShaped(view->stagedID()));
    EXPECT_EQ(view->stagedAt(), "2026-03-05T09:14:07Z"); // the test clock's wall time
    EXPECT_EQ(control<QCheckBox>("includeLogs")->text(), QStringLiteral("Attach the last 64 KB of diagnostics"));
    EXPECT_EQ(control<QCheckBox>("includeSystemInfo")->text(), QStringLiteral("Attach app version and Linux version"));
    auto* kind = control<ChipPicker>("kind");
    ASSERT_EQ(kind->count(), 3);
    EXPECT_EQ(kind->items()[0].title, "Something broke");
    EXPECT_EQ(kind->items()[1].title, "Idea");
    EXPECT_EQ(kind->items()[2].title, "Worked well");
    EXPECT_EQ(kind->titleFont(false).pixelSize(), 12); // fixed sizes, whatever the windows' text size
    kind->chip(1)->click();
    EXPECT_EQ(view->draft().kind, FeedbackKind::idea);

    // A theme chosen in the settings window shows in the open form.
    Prefs::setTheme(Palette::midnight);
    EXPECT_EQ(view->palette().color(QPalette::Highlight), toQColor(Neon::accent(Palette::midnight), 0.45));
    EXPECT_EQ(WindowTheme::themeOf(view), Palette::midnight);
    // The buttons are drawn in the neon look by the window's own style, not by a style of their own.
    for (const char* name : {"send", "cancel"}) {
        SCOPED_TRACE(name);
        auto* button = control<QPushButton>(name);
        EXPECT_EQ(ThemeStyle::buttonLook(button), ThemeStyle::ButtonLook::neonAccent);
        EXPECT_EQ(button->style(), WindowTheme::styleOf(button->window()));
    }
}

TEST_F(FeedbackWindowTest, ADictatedTextEvenAnEmptyOneReplacesTheFormWithANewReport)
{
    test::LogSince log("dictated");
    FeedbackWindowController::show(std::nullopt);
    type("typed here, then dropped");
    const std::string firstID = form()->stagedID();

    for (const std::string& dictated : {std::string("The pill froze."), std::string()}) {
        SCOPED_TRACE(dictated);
        const std::string before = form()->stagedID();
        FeedbackWindowController::show(dictated);
        ASSERT_EQ(windows().size(), 1u);
        EXPECT_TRUE(window()->isVisible());
        EXPECT_EQ(form()->message(), dictated);
        EXPECT_EQ(control<QPlainTextEdit>("message")->toPlainText().toStdString(), dictated);
        EXPECT_NE(form()->stagedID(), before);
    }
    EXPECT_NE(form()->stagedID(), firstID);
    EXPECT_EQ(opened(log), (std::vector<std::string>{"feedback window opened", "feedback window opened (dictated)",
                                                     "feedback window opened (dictated)"}));
}

TEST_F(FeedbackWindowTest, TheTitleBarCloseOnlyHidesTheFormWithWhatWasTyped)
{
    FeedbackWindowController::show(std::nullopt);
    type("half a thought");
    control<QLineEdit>("email")->setText(QStringLiteral("me@example.org"));
    QWidget* first = window();
    test::LogSince log("reopen");
    first->close();
    EXPECT_FALSE(first->isVisible());
    ASSERT_EQ(windows().size(), 1u);

    FeedbackWindowController::show(std::nullopt);
    EXPECT_EQ(window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(form()->draft().message, "half a thought");
    EXPECT_EQ(form()->draft().email, "me@example.org");
    EXPECT_TRUE(opened(log).empty());
}

TEST_F(FeedbackWindowTest, SendIsEnabledOnlyForAMessageWithTextAndNotWhileSending)
{
    FeedbackWindowController::show(std::nullopt);
    auto* send = control<QPushButton>("send");
    const struct {
        const char* message;
        bool enabled;
    } cases[] = {{"", false}, {"   ", false}, {" \n\t\r\n ", false}, {"\u3000", false}, {"x", true}, {"  ok \n", true}};
    for (const auto& c : cases) {
        type(c.message);
        EXPECT_EQ(form()->canSend(), c.enabled) << '"' << c.message << '"';
        EXPECT_EQ(send->isEnabled(), c.enabled) << '"' << c.message << '"';
    }

    http->respondNext(HttpResponse{200, {}, "{}"});
    send->click();
    EXPECT_TRUE(form()->sending());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->text(), QStringLiteral("Sending\u2026"));
    EXPECT_EQ(statusText(), "");
    send->click(); // disabled: nothing
    EXPECT_EQ(http->requests().size(), 1u);
    platform.loop().runUntilIdle();
    EXPECT_FALSE(form()->sending());
}

TEST_F(FeedbackWindowTest, OnceSentNothingSendsTheReportAgainWhileTheFormWaitsToClose)
{
    FeedbackWindowController::show(std::nullopt);
    type("Worked.");
    auto* send = control<QPushButton>("send");
    http->respondNext(HttpResponse{200, {}, "{}"});
    http->respondNext(HttpResponse{200, {}, "{}"});
    send->click();
    platform.loop().runUntilIdle();
    ASSERT_EQ(statusText(), "Thanks \u2014 sent.");

    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(form()->canSend());
    send->click();
    QTest::keyClick(control<QLineEdit>("email"), Qt::Key_Return, Qt::ControlModifier);
    type("Worked, and more."); // an edit during the wait does not open Send again
    EXPECT_FALSE(send->isEnabled());
    send->click();
    platform.loop().runUntilIdle();
    EXPECT_EQ(http->requests().size(), 1u);
}

TEST_F(FeedbackWindowTest, TheMessageWrapsAtItsWidthAndNeverScrollsSideways)
{
    FeedbackWindowController::show(std::nullopt);
    window()->show();
    auto* editor = control<QPlainTextEdit>("message");
    const QFontMetricsF metrics(editor->font());
    const double width = editor->viewport()->width();
    // A line that nearly fills the width, one that just passes it, and a word longer than the width.
    QString nearly;
    while (metrics.horizontalAdvance(nearly + QStringLiteral("ab ")) < width - 2)
        nearly += QStringLiteral("ab ");
    for (const QString& message : {nearly, nearly + QStringLiteral("abcdef"), QString(400, QLatin1Char('w'))}) {
        editor->setPlainText(message);
        QCoreApplication::processEvents();
        EXPECT_EQ(editor->horizontalScrollBar()->maximum(), 0) << message.size();
        EXPECT_FALSE(editor->horizontalScrollBar()->isVisible()) << message.size();
    }
}

TEST_F(FeedbackWindowTest, ThePreviewIsExactlyTheBodyThatSendPosts)
{
    Log::write("ready / with a slash and \"quotes\"");
    History::append("the last dictation", 1.5, 0.2, "apple-on-device");
    FeedbackWindowController::show(std::nullopt);
    type("  Späte Grüße — the pill stayed \n");
    control<QLineEdit>("email")->setText(QStringLiteral("me/you@example.org"));
    control<QCheckBox>("includeTranscript")->setChecked(true);
    EXPECT_FALSE(form()->showPreview());
    control<QAbstractButton>("showPreview")->click();
    EXPECT_TRUE(form()->showPreview());
    auto* preview = control<FeedbackPreview>("preview");
    EXPECT_TRUE(preview->isVisible());
    const std::string shown = preview->text().toStdString();
    EXPECT_NE(shown.find("\"id\": \"" + form()->stagedID() + "\""), std::string::npos);
    EXPECT_NE(shown.find("\"created_at\": \"" + form()->stagedAt() + "\""), std::string::npos);
    EXPECT_NE(shown.find("me/you@example.org"), std::string::npos);
    EXPECT_NE(shown.find("the last dictation"), std::string::npos);

    // Changing the draft rebuilds it.
    control<QCheckBox>("includeSystemInfo")->setChecked(false);
    EXPECT_EQ(preview->text().toStdString().find("\"os_version\""), std::string::npos);
    const std::string expected = preview->text().toStdString();

    http->respondNext(HttpResponse{201, {}, ""});
    control<QPushButton>("send")->click();
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(http->requests()[0].url, kPrimary);
    EXPECT_EQ(http->requests()[0].body, expected);
}

TEST_F(FeedbackWindowTest, SuccessThanksInTheMutedColourAndClosesAfterOnePointOneSeconds)
{
    for (int i = 0; i < 5; ++i)
        Log::write("line " + std::to_string(i));
    FeedbackWindowController::show(std::nullopt);
    type("Worked.");
    test::LogSince log("success");
    const std::string logs = FeedbackSubmitter::payload(form()->draft(), "x", "y").logs.value();
    http->respondNext(HttpResponse{200, {}, "{}"});
    control<QPushButton>("send")->click();
    platform.loop().runUntilIdle();

    EXPECT_EQ(statusText(), "Thanks \u2014 sent.");
    EXPECT_EQ(form()->statusColor(), toQColor(Neon::muted()));
    EXPECT_FALSE(form()->sending());
    bool submitted = false;
    for (const std::string& line : log.lines())
        if (line.rfind("feedback submitted", 0) == 0) {
            submitted = true;
            EXPECT_EQ(line, "feedback submitted kind=bug logs=" + std::to_string(platform::Text::length(logs)) +
                                " transcript=false");
        }
    EXPECT_TRUE(submitted);

    QWidget* sent = window();
    platform.loop().advanceBy(1.0);
    EXPECT_TRUE(sent->isVisible());
    platform.loop().advanceBy(0.11);
    EXPECT_TRUE(windows().empty());
    EXPECT_TRUE(fs::is_empty(FeedbackSubmitter::outbox()));
    // The slot is empty: the next call makes a new form.
    test::LogSince again("again");
    FeedbackWindowController::show(std::nullopt);
    EXPECT_EQ(opened(again), std::vector<std::string>{"feedback window opened"});
}

TEST_F(FeedbackWindowTest, AFailureShowsWhyInTheThirdColourAndSendingAgainKeepsTheReportsIdentity)
{
    FeedbackWindowController::show(std::nullopt);
    type("It broke.");
    const std::string id = form()->stagedID(), at = form()->stagedAt();
    const struct {
        const char* name;
        std::function<void()> script;
        std::string reason;
        std::size_t requests;
    } cases[] = {
        {"refused",
         [&] {
             http->respondNext(HttpResponse{500, {}, ""});
         },
         "The server refused the report (HTTP 500).", 1},
        {"unreachable",
         [&] {
             http->failNext(HttpError{HttpError::Kind::cannotConnect, "refused"});
             http->failNext(HttpError{HttpError::Kind::timedOut, "slow"});
         },
         "The request timed out.", 2},
    };
    std::size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogSince log(c.name);
        c.script();
        control<QPushButton>("send")->click();
        platform.loop().runUntilIdle();
        EXPECT_EQ(statusText(), c.reason + " Saved locally and it will retry.");
        EXPECT_EQ(form()->statusColor(), toQColor(Neon::third()));
        EXPECT_FALSE(form()->sending());
        EXPECT_TRUE(control<QPushButton>("send")->isEnabled());
        const auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "feedback send failed: " + c.reason), lines.end());

        const auto requests = http->requests();
        ASSERT_EQ(requests.size(), before + c.requests);
        for (std::size_t i = before; i < requests.size(); ++i) {
            const auto posted = FeedbackPayload::decode(requests[i].body);
            ASSERT_TRUE(posted);
            EXPECT_EQ(posted.value().id, id);
            EXPECT_EQ(posted.value().createdAt, at);
        }
        before = requests.size();
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(FeedbackSubmitter::outbox()))
            kept.push_back(entry.path().filename().string());
        EXPECT_EQ(kept, std::vector<std::string>{id + ".json"});
    }
    EXPECT_EQ(windows().size(), 1u); // a failure keeps the form open
}

TEST_F(FeedbackWindowTest, CancelDuringASendClosesAtOnceAndTheFailedReportStaysInTheOutbox)
{
    FeedbackWindowController::show(std::nullopt);
    type("Cancel me.");
    const std::string id = form()->stagedID();
    http->respondNext(HttpResponse{503, {}, ""});
    control<QPushButton>("send")->click();
    control<QPushButton>("cancel")->click();
    EXPECT_TRUE(windows().empty()); // hidden at once, and deleted once the loop runs (here: flushed)

    test::LogSince log("late answer");
    platform.loop().runUntilIdle(); // the answer comes to a form that is gone
    EXPECT_TRUE(fs::exists(FeedbackSubmitter::outbox() / (id + ".json")));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"feedback send failed: The server refused the report (HTTP 503)."});
}

TEST_F(FeedbackWindowTest, ALateCloseOfAReplacedFormLeavesTheNewerFormOpenAndInFront)
{
    FeedbackWindowController::show(std::nullopt);
    type("First.");
    http->respondNext(HttpResponse{200, {}, "{}"});
    control<QPushButton>("send")->click();
    platform.loop().runUntilIdle();
    ASSERT_EQ(statusText(), "Thanks \u2014 sent.");

    // Within the 1.1 s a dictated text replaces the form; the old form's view is still waiting for
    // deletion when its close comes.
    FeedbackWindowController::show(std::string("Second."));
    std::vector<QWidget*> all;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QStringLiteral("Send Feedback"))
            all.push_back(w);
    ASSERT_EQ(all.size(), 2u) << "the replaced window is not deleted yet";
    platform.loop().advanceBy(1.2);

    QWidget* newer = window();
    ASSERT_NE(newer, nullptr);
    EXPECT_TRUE(newer->isVisible());
    EXPECT_EQ(form()->message(), "Second.");
    test::LogSince log("forward");
    FeedbackWindowController::show(std::nullopt);
    EXPECT_EQ(window(), newer);
    EXPECT_TRUE(opened(log).empty());
}

TEST_F(FeedbackWindowTest, ReturnBreaksTheLineInTheMessageAndSendsElsewhereEscapeCancels)
{
    FeedbackWindowController::show(std::nullopt);
    QWidget* shown = window();
    QApplication::setActiveWindow(shown);
    auto* editor = control<QPlainTextEdit>("message");
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("one"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("two"));
    EXPECT_EQ(form()->draft().message, "one\ntwo");
    EXPECT_TRUE(http->requests().empty());

    http->respondNext(HttpResponse{500, {}, ""});
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(http->requests().size(), 1u);
    platform.loop().runUntilIdle();

    auto* email = control<QLineEdit>("email");
    email->setFocus();
    http->respondNext(HttpResponse{500, {}, ""});
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_EQ(http->requests().size(), 2u);
    QTest::keyClick(email, Qt::Key_Return); // while sending: nothing
    EXPECT_EQ(http->requests().size(), 2u);
    platform.loop().runUntilIdle();

    QTest::keyClick(email, Qt::Key_Escape);
    EXPECT_TRUE(windows().empty());
}

TEST_F(FeedbackWindowTest, ThePreviewWrapsEveryLineToItsWidthLosingNothingAndCopiesTheSelection)
{
    QWidget host;
    auto* preview = new FeedbackPreview(&host);
    preview->setGeometry(0, 0, 300, 110);
    host.show();
    QApplication::setActiveWindow(&host);
    const QFontMetricsF metrics(preview->textFont());
    const int width = preview->viewport()->width();
    const auto columns = static_cast<qsizetype>(width / metrics.horizontalAdvance(QLatin1Char('M')));

    std::string words;
    for (int i = 0; i < 400; ++i)
        words += "word" + std::to_string(i) + " ";
    const struct {
        const char* name;
        std::string line;
        bool breaksAtSpaces;
        bool ascii; // cut by counting cells
    } cases[] = {
        {"words", words, true, true},
        {"one long word", std::string(1000, 'x'), false, true},
        {"other characters",
         "Späte Grüße — 日本語のテキスト 🎙️ and a combining é " + words.substr(0, 300), true, false},
        {"empty", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = QString::fromStdString(c.line);
        preview->setText(QStringLiteral("{\n") + line + QStringLiteral("\n}"));
        const auto& rows = preview->rows();
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(preview->text().mid(rows.front().start, rows.front().length), QStringLiteral("{"));
        EXPECT_EQ(preview->text().mid(rows.back().start, rows.back().length), QStringLiteral("}"));
        QString joined;
        for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
            const QString row = preview->text().mid(rows[i].start, rows[i].length);
            joined += row;
            EXPECT_LE(metrics.horizontalAdvance(row.trimmed()), width + 0.5) << row.toStdString();
            if (c.breaksAtSpaces && i + 2 < rows.size()) {
                EXPECT_TRUE(row.endsWith(QLatin1Char(' '))) << row.toStdString();
            }
            if (c.ascii) {
                EXPECT_LE(rows[i].length, columns);
            }
        }
        EXPECT_EQ(joined, line);
    }

    preview->setText(QStringLiteral("first line\nsecond line"));
    preview->selectAll();
    EXPECT_EQ(preview->selectedText(), preview->text());
    // Ctrl+C copies, also where the window's menu has a Copy shortcut of its own.
    QTest::keyClick(preview, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), preview->text());
    // Dragging from the start of the second row to its fourth character selects "sec".
    const double row = std::ceil(metrics.lineSpacing());
    QTest::mousePress(preview->viewport(), Qt::LeftButton, {}, QPoint(0, static_cast<int>(row * 1.5)));
    QMouseEvent drag(QEvent::MouseMove, QPointF(metrics.horizontalAdvance(QStringLiteral("sec")) + 1, row * 1.5),
                     QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preview->viewport(), &drag);
    EXPECT_EQ(preview->selectedText(), QStringLiteral("sec"));
}
