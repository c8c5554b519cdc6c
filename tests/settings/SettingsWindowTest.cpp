#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>

#include "SettingsFixture.h"
#include "TestFiles.h"
#include "dictation/AppFocus.h"
#include "foundations/Diagnostics.h"
#include "foundations/History.h"
#include "foundations/KeyNames.h"
#include "foundations/Log.h"
#include "foundations/kit/CyberCard.h"
#include "foundations/kit/Note.h"
#include "models/EngineCatalog.h"
#include "models/browser/ModelRow.h"
#include "platform/Text.h"
#include "settings/cards/PermissionCard.h"

#include "settings/frame/ConsoleStrip.h"
#include "settings/frame/MoreToggle.h"
#include "settings/frame/SettingsHeader.h"
#include "settings/frame/SettingsRail.h"
#include "settings/frame/WindowChrome.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

class SettingsWindowTest : public test::SettingsTest {
protected:
    static std::vector<std::string> cardTitles(const SettingsView& view)
    {
        std::vector<std::string> titles;
        for (const CyberCard* card : view.cards())
            titles.push_back(card->title());
        return titles;
    }
    static std::vector<std::string> railLabels(const SettingsView& view)
    {
        std::vector<std::string> labels;
        for (const RailRow* row : view.rail()->rows())
            labels.emplace_back(row->section().label);
        return labels;
    }
    static PermissionRow* row(const SettingsView& view, const char* pane)
    {
        CyberCard* card = view.card("permissions");
        return card ? card->findChild<PermissionRow*>(QStringLiteral("permissionRow.%1").arg(pane)) : nullptr;
    }
    static std::vector<std::string> words(const SettingsView& view)
    {
        std::vector<std::string> shown;
        for (const char* pane : {"microphone", "speechRecognition", "accessibility"})
            shown.push_back(row(view, pane) ? text(row(view, pane)->wordLabel()) : "<no row>");
        return shown;
    }
    // The card's top edge in the column's coordinates: where the scroll bar must stand to put it at the top.
    static int topInColumn(SettingsView& view, const CyberCard* card)
    {
        return card->mapTo(view.column(), QPoint()).y();
    }

    // Gives the last card a tall body and opens it, so that every card above can scroll to the top.
    void lengthen(SettingsView& view)
    {
        auto* tall = new QWidget;
        tall->setFixedHeight(1200);
        view.card("diagnostics")->addContent(tall);
        view.card("diagnostics")->header()->click();
        finishAnimations(view);
        settle();
    }

    void dismissWith(QMessageBox* box, const QString& button)
    {
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == button) {
                candidate->click();
                settle();
                return;
            }
        FAIL() << "no button " << button.toStdString();
    }
};

TEST_F(SettingsWindowTest, OneWindowComesForwardForEveryCallAndHandsTheFocusBackWhenClosed)
{
    std::vector<QWidget*> hooked;
    WindowHook::set([&](QWidget* window) { hooked.push_back(window); });
    platform.workspace().running = {{900, "gedit", "Gedit"}, {4242, "orvane", "orvane"}};
    platform.workspace().front = platform::RunningApplication{900, "gedit", "Gedit"};
    AppFocus::start();
    int notices = 0;
    auto observation = platform::notifications().observe(AppFocus::activationNotification, [&] { ++notices; });

    SettingsView& view = open();
    platform.workspace().front = platform::RunningApplication{4242, "orvane", "orvane"};
    SettingsWindow::show();
    settle();
    EXPECT_EQ(SettingsWindow::view(), &view);
    EXPECT_EQ(view.builds(), 1);
    EXPECT_EQ(notices, 2); // before each showing, whichever caller
    EXPECT_EQ(hooked, (std::vector<QWidget*>{&view}));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Orvane Settings"));
    EXPECT_EQ(view.size(), QSize(840, 820));
    EXPECT_EQ(view.minimumSize(), QSize(800, 520));

    // Closing only hides; the focus goes back once the window is gone.
    view.close();
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(platform.workspace().activated.empty());
    settle();
    EXPECT_EQ(platform.workspace().activated, (std::vector<int>{900}));

    // Not to an application that has ended since.
    SettingsWindow::show();
    settle();
    platform.workspace().running = {{4242, "orvane", "orvane"}};
    view.close();
    settle();
    EXPECT_EQ(platform.workspace().activated, (std::vector<int>{900}));
    EXPECT_EQ(SettingsWindow::view(), &view);

    // Nor when another window of ours took the focus.
    platform.workspace().running = {{900, "gedit", "Gedit"}, {4242, "orvane", "orvane"}};
    SettingsWindow::show();
    settle();
    QWidget other;
    other.setWindowTitle(QStringLiteral("Send Feedback"));
    other.show();
    other.activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    view.close();
    settle();
    EXPECT_EQ(platform.workspace().activated, (std::vector<int>{900}));
}

TEST_F(SettingsWindowTest, PollsEveryOneAndAHalfSecondsOnlyWhileShown)
{
    SettingsView& view = open();
    EXPECT_TRUE(view.polling());
    EXPECT_EQ(view.state().accessibility(), PermissionState::granted);

    keyboard->trusted = false; // the X server lost XTest
    platform.loop().advanceBy(1.4);
    EXPECT_EQ(view.state().accessibility(), PermissionState::granted);
    platform.loop().advanceBy(0.1);
    EXPECT_EQ(view.state().accessibility(), PermissionState::denied);

    view.close();
    settle();
    EXPECT_FALSE(view.polling());
    keyboard->trusted = true;
    platform.loop().advanceBy(6);
    EXPECT_EQ(platform.loop().pending(), 0u); // no timer while hidden
    EXPECT_EQ(view.state().accessibility(), PermissionState::denied);

    // Showing again polls at once.
    SettingsWindow::show();
    EXPECT_EQ(view.state().accessibility(), PermissionState::granted);
}

TEST_F(SettingsWindowTest, APollThatChangesNothingEvaluatesNothing)
{
    SettingsView& view = open();
    const int evaluations = view.evaluations();
    platform.loop().advanceBy(4.5);
    EXPECT_EQ(view.evaluations(), evaluations);

    audio->setInputName("USB Microphone");
    platform.loop().advanceBy(1.5);
    EXPECT_EQ(view.evaluations(), evaluations + 1);
    EXPECT_EQ(text(view.header()->inputLabel()), "USB MICROPHONE");
    EXPECT_EQ(text(view.strip()->input()), "USB MICROPHONE");
    EXPECT_EQ(view.builds(), 1);
}

TEST_F(SettingsWindowTest, ReopeningShowsTheStateTheWindowHadWithoutReadingThePreferences)
{
    SettingsView& view = open();
    view.close();
    settle();
    platform.services().defaults->setBool("settingsExpanded", true);
    SettingsWindow::show();
    settle();
    EXPECT_FALSE(view.state().showMore());
    EXPECT_EQ(cardTitles(view), (std::vector<std::string>{"DICTATION", "DICTATION MODEL"}));
}

TEST_F(SettingsWindowTest, MoreSettingsShowsTheGroupAndStoresTheChoiceWithoutALogLine)
{
    SettingsView& view = open();
    test::LogSince log("more");
    EXPECT_EQ(cardTitles(view), (std::vector<std::string>{"DICTATION", "DICTATION MODEL"}));
    EXPECT_EQ(railLabels(view), (std::vector<std::string>{"DICTATION", "MODELS"}));
    EXPECT_EQ(view.moreToggle()->label(), QStringLiteral("MORE SETTINGS"));
    EXPECT_STREQ(view.moreToggle()->chevron(), "chevron.down");

    view.moreToggle()->click();
    settle();
    EXPECT_EQ(platform.services().defaults->object("settingsExpanded"), platform::Defaults::Value(true));
    EXPECT_EQ(cardTitles(view),
              (std::vector<std::string>{"DICTATION", "DICTATION MODEL", "WINDOW", "PILL & KEYS", "REWRITE",
                                        "WORDS IT KEEPS GETTING WRONG", "DICTATION HISTORY",
                                        "WHEN TRANSCRIPTION FINISHES", "STORED TRANSCRIPTS", "DIAGNOSTICS"}));
    EXPECT_EQ(railLabels(view), (std::vector<std::string>{"DICTATION", "WINDOW", "MODELS", "PILL", "REWRITE", "WORDS",
                                                          "STORED", "INSERT", "LOG"}));
    EXPECT_EQ(view.moreToggle()->label(), QStringLiteral("FEWER SETTINGS"));
    EXPECT_STREQ(view.moreToggle()->chevron(), "chevron.up");

    // A card of the group that comes back is made anew, collapsed.
    view.card("display")->header()->click();
    view.moreToggle()->click();
    settle();
    EXPECT_EQ(platform.services().defaults->object("settingsExpanded"), platform::Defaults::Value(false));
    EXPECT_EQ(view.card("display"), nullptr);
    view.moreToggle()->click();
    settle();
    EXPECT_FALSE(view.card("display")->expanded());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsWindowTest, SummariesComeFromTheStateAndTheStoredEngines)
{
    auto& defaults = *platform.services().defaults;
    defaults.setString("dictationEngine", "my-own-engine");
    defaults.setString("trigger", "rightControl");
    defaults.setInteger("historyRetentionDays", 7);
    defaults.setString("windowTextSize", "extraLarge");
    defaults.setString("insertMode", "copyOnly");
    defaults.setBool("settingsExpanded", true);
    test::writeFile(DictionaryStore::fileURL(),
                    R"({"rules": [{"heard": "orvain", "replace": "Orvane", "isRegex": false}]})");
    History::append("one", 1, 0.4, "apple-on-device");
    History::append("two", 1, 0.6, "apple-on-device");

    SettingsView& view = open();
    std::vector<std::string> summaries;
    for (const CyberCard* card : view.cards())
        summaries.push_back(card->summary());
    const std::string rulesOnly = platform::Text::upper(EngineCatalog::engine("rules-only")->name);
    EXPECT_EQ(summaries,
              (std::vector<std::string>{platform::Text::upper(displayName(Trigger::rightControl)), "MY-OWN-ENGINE",
                                        "EXTRA LARGE", "THEME \u00b7 SHORTCUTS", rulesOnly, "1 RULE", "2 RECENT",
                                        "ONLY COPY TO THE CLIPBOARD", "7 DAYS", "LOG"}));

    // The engine summaries read the preference at each evaluation, not the window's value.
    defaults.setString("dictationEngine", "apple-on-device");
    view.state().retention.set(0);
    settle();
    EXPECT_EQ(view.card("engine")->summary(), platform::Text::upper(EngineCatalog::engine("apple-on-device")->name));
    EXPECT_EQ(view.card("history")->summary(), "FOREVER");
}

TEST_F(SettingsWindowTest, TheTextSizeAndTheThemeBuildTheColumnAnewWithEveryCardCollapsed)
{
    platform.services().defaults->setString("windowTextSize", "gigantic");
    SettingsView& view = open();
    EXPECT_EQ(view.state().textSize(), WindowTextSize::normal);
    EXPECT_DOUBLE_EQ(Type::scale(), 1.18);

    view.card("dictation")->header()->click();
    view.state().textSize.set(WindowTextSize::large);
    settle();
    EXPECT_EQ(view.builds(), 2);
    EXPECT_DOUBLE_EQ(Type::scale(), 1.36);
    EXPECT_FALSE(view.card("dictation")->expanded());

    view.card("dictation")->header()->click();
    view.state().theme.set(Palette::midnight);
    settle();
    EXPECT_EQ(view.builds(), 3);
    EXPECT_FALSE(view.card("dictation")->expanded());

    // Other changes keep the column.
    view.state().retention.set(30);
    settle();
    EXPECT_EQ(view.builds(), 3);
}

TEST_F(SettingsWindowTest, ATapOnTheRailMarksAtOnceAndScrollsTheCardToTheTop)
{
    platform.services().defaults->setBool("settingsExpanded", true);
    keyboard->trusted = false;
    SettingsView& view = open();
    lengthen(view);
    EXPECT_EQ(view.rail()->marked(), "dictation");
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    ASSERT_GE(bar->maximum(), topInColumn(view, view.card("permissions")));

    RailRow* permits = nullptr;
    for (RailRow* row : view.rail()->rows())
        if (row->section().id == "permissions")
            permits = row;
    ASSERT_NE(permits, nullptr);
    permits->click();
    EXPECT_EQ(view.rail()->marked(), "permissions"); // before any offset report
    finishAnimations(view);
    settle();
    EXPECT_EQ(bar->value(), topInColumn(view, view.card("permissions")));
    EXPECT_EQ(view.offsets().at("permissions"), 0);
    EXPECT_EQ(view.rail()->marked(), "permissions");

    // STORED goes to the stored-transcripts card, the last one with the id "history".
    view.select("history");
    finishAnimations(view);
    settle();
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), topInColumn(view, view.cards()[9])));
}

TEST_F(SettingsWindowTest, TheMarkFollowsTheScrollTheLaterHistoryCardWinsAndCollapsingLeavesNoMark)
{
    platform.services().defaults->setBool("settingsExpanded", true);
    SettingsView& view = open();
    lengthen(view);
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    const std::vector<CyberCard*> cards = view.cards();
    ASSERT_EQ(cards[6]->title(), "DICTATION HISTORY");
    ASSERT_EQ(cards[8]->title(), "STORED TRANSCRIPTS");

    bar->setValue(bar->maximum());
    settle();
    const QWidget* viewport = view.scrollArea()->viewport();
    EXPECT_EQ(view.offsets().at("history"), cards[8]->mapTo(viewport, QPoint()).y());
    EXPECT_EQ(view.rail()->marked(), RailSelection::active(view.offsets(), 24).value_or("none"));

    ASSERT_GE(bar->maximum(), topInColumn(view, view.card("dictionary")));
    bar->setValue(topInColumn(view, view.card("dictionary")));
    settle();
    EXPECT_EQ(view.rail()->marked(), "dictionary");

    view.moreToggle()->click();
    settle();
    EXPECT_EQ(view.state().activeSection(), "dictionary");
    EXPECT_EQ(view.rail()->marked(), "");
}

TEST_F(SettingsWindowTest, TheStripCountsTheHistoryAndTakesTheUpperMedianOfTheLatencies)
{
    struct Case {
        const char* name;
        std::vector<double> latencies;
        std::string dictations, median;
    };
    const std::vector<Case> cases = {
        {"even count", {0.5, 0.9, 1.2, 2.0}, "4", "1.20s"},
        {"zero ignored", {0, 0.3, 0.7}, "3", "0.70s"},
        {"only a zero", {0}, "1", "\u2014"},
        {"empty", {}, "0", "\u2014"},
        {"at most 200 read", std::vector<double>(250, 0.84), "200", "0.84s"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(History::clear(), std::nullopt);
        for (double latency : c.latencies)
            History::append("words", 2, latency, "apple-on-device");
        SettingsView& view = open();
        EXPECT_EQ(text(view.strip()->dictations()), c.dictations) << c.name;
        EXPECT_EQ(text(view.strip()->medianLatency()), c.median) << c.name;
        EXPECT_EQ(text(view.strip()->permissions()), "3/3") << c.name;
        SettingsWindow::discard();
    }
}

TEST_F(SettingsWindowTest, BeforeTheFirstPollEveryPermissionIsUnknown)
{
    SettingsView view(std::make_unique<SettingsState>());
    EXPECT_EQ(words(view), (std::vector<std::string>{"UNKNOWN", "UNKNOWN", "UNKNOWN"}));
    EXPECT_EQ(text(view.strip()->permissions()), "0/3");
    EXPECT_EQ(view.card("permissions")->summary(), "0/3 GRANTED");
}

TEST_F(SettingsWindowTest, PermissionRowsShowTheirStatesAskWithoutOpeningAnythingAndLeaveWhenAllAreGranted)
{
    audio->setMicrophoneAuthorization(platform::Authorization::notDetermined);
    speech->setAuthorization(platform::Authorization::restricted);
    keyboard->trusted = false; // no XTest on this display
    SettingsView& view = open();
    EXPECT_EQ(words(view), (std::vector<std::string>{"NOT REQUESTED", "RESTRICTED", "DENIED"}));
    EXPECT_EQ(view.card("permissions")->summary(), "0/3 GRANTED");
    EXPECT_EQ(text(view.strip()->permissions()), "0/3");
    EXPECT_EQ(railLabels(view), (std::vector<std::string>{"DICTATION", "MODELS", "PERMITS"}));
    EXPECT_FALSE(row(view, "accessibility")->hintNote()->isHidden());
    EXPECT_NE(row(view, "accessibility")->hintNote()->text().indexOf(QStringLiteral("XInput2 and XTest")), -1);

    audio->setAccessAnswer(false);
    for (const char* pane : {"microphone", "speechRecognition", "accessibility"})
        row(view, pane)->grantButton()->click();
    EXPECT_EQ(audio->record().accessRequests, 1);
    EXPECT_EQ(speech->authorizationRequests(), 1);
    EXPECT_EQ(accessibility->prompts, 1);
    EXPECT_TRUE(platform.workspace().opened.empty());

    // The refused microphone shows at the next poll; asking again asks nothing.
    platform.loop().advanceBy(1.5);
    EXPECT_EQ(words(view)[0], "DENIED");
    row(view, "microphone")->grantButton()->click();
    EXPECT_EQ(audio->record().accessRequests, 1);

    audio->setMicrophoneAuthorization(platform::Authorization::authorized);
    speech->setAuthorization(platform::Authorization::authorized);
    platform.loop().advanceBy(1.5);
    EXPECT_EQ(view.card("permissions")->summary(), "2/3 GRANTED");
    EXPECT_TRUE(row(view, "microphone")->hintNote()->isHidden());
    keyboard->trusted = true;
    platform.loop().advanceBy(1.5);
    settle();
    EXPECT_EQ(view.card("permissions"), nullptr);
    EXPECT_EQ(railLabels(view), (std::vector<std::string>{"DICTATION", "MODELS"}));
    EXPECT_EQ(text(view.strip()->permissions()), "3/3");

    // Withdrawn again: the card comes back.
    keyboard->trusted = false;
    platform.loop().advanceBy(1.5);
    ASSERT_NE(view.card("permissions"), nullptr);
    EXPECT_EQ(view.card("permissions")->summary(), "2/3 GRANTED");
}

TEST_F(SettingsWindowTest, ResetAndAskAgainResetsAtOnceAndAsksForAllThreeLater)
{
    audio->setMicrophoneAuthorization(platform::Authorization::notDetermined);
    SettingsView& view = open();
    auto* reset = view.card("permissions")->findChild<QPushButton*>(QStringLiteral("resetPermissions"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), QStringLiteral("Reset && Ask Again"));
    reset->click();
    std::vector<std::string> grants;
    for (const auto& spec : processes->specs())
        grants.push_back(spec.executable + " " + spec.arguments.at(1));
    EXPECT_EQ(grants, (std::vector<std::string>{"/usr/bin/tccutil Microphone", "/usr/bin/tccutil SpeechRecognition",
                                                "/usr/bin/tccutil Accessibility"}));

    platform.loop().advanceBy(0.39);
    EXPECT_EQ(audio->record().accessRequests, 0);
    EXPECT_EQ(speech->authorizationRequests(), 0);
    EXPECT_EQ(accessibility->prompts, 0);
    platform.loop().advanceBy(0.01);
    EXPECT_EQ(audio->record().accessRequests, 1);
    EXPECT_EQ(speech->authorizationRequests(), 1);
    EXPECT_EQ(accessibility->prompts, 1);
    EXPECT_TRUE(platform.workspace().opened.empty());
}

TEST_F(SettingsWindowTest, NoInputDeviceReadsUnknownInput)
{
    audio->setInputName(std::nullopt);
    SettingsView& view = open();
    EXPECT_EQ(view.state().inputName(), "Unknown input");
    EXPECT_EQ(text(view.header()->inputLabel()), "UNKNOWN INPUT");
    EXPECT_EQ(text(view.strip()->input()), "UNKNOWN INPUT");
    EXPECT_EQ(text(view.header()->versionLabel()), "v1.2.3");
}

TEST_F(SettingsWindowTest, EachHistoryAlertIsWideEnoughForItsWholeTitle)
{
    SettingsView& view = open();
    for (const HistoryAlert& alert :
         {HistoryAlert::confirmClear(), HistoryAlert::clearFailed("cannot list /h: Permission denied")}) {
        SCOPED_TRACE(std::string(alert.id()));
        view.state().historyAlert.set(alert);
        settle();
        QMessageBox* box = view.alert();
        ASSERT_NE(box, nullptr);
        QFont bold = box->font();
        bold.setBold(true);
        EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 120);
        view.state().historyAlert.set(std::nullopt);
        settle();
    }
}

TEST_F(SettingsWindowTest, ClearingTheHistoryAsksFirstAndDeletesTheFolderAndTheTimeline)
{
    History::append("kept until confirmed", 2, 0.5, "apple-on-device");
    const fs::path target = platform.root() / "outside.txt";
    test::writeFile(target, "not the history's");
    fs::create_symlink(target, History::directory() / "link.jsonl");
    fs::create_directories(History::directory() / "nested");
    Diagnostics::event("before");
    Diagnostics::queue().sync([] {});
    const fs::path timeline = Log::directory() / "diagnostics.jsonl";
    ASSERT_TRUE(fs::exists(timeline));
    SettingsView& view = open();
    test::LogSince log("clear");

    view.state().historyAlert.set(HistoryAlert::confirmClear());
    settle();
    ASSERT_NE(view.alert(), nullptr);
    EXPECT_EQ(view.alert()->text(), QStringLiteral("Clear history?"));
    EXPECT_EQ(view.alert()->informativeText(),
              QStringLiteral("Every saved transcript and the diagnostics timeline are deleted. This can't be undone."));
    dismissWith(view.alert(), QStringLiteral("Cancel"));
    EXPECT_EQ(view.alert(), nullptr);
    EXPECT_EQ(view.state().historyAlert(), std::nullopt);
    EXPECT_EQ(History::recentUtterances(10).size(), 1u);
    EXPECT_TRUE(fs::exists(timeline));

    const auto revision = History::revision();
    view.state().historyAlert.set(HistoryAlert::confirmClear());
    settle();
    dismissWith(view.alert(), QStringLiteral("Clear History"));
    EXPECT_TRUE(fs::is_empty(History::directory()));
    EXPECT_EQ(test::readFile(target), "not the history's");
    EXPECT_FALSE(fs::exists(timeline));
    EXPECT_NE(History::revision(), revision);
    EXPECT_EQ(view.alert(), nullptr);
    EXPECT_EQ(text(view.strip()->dictations()), "0");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"history and diagnostics cleared"}));
}

TEST_F(SettingsWindowTest, AHistoryFolderThatCannotBeListedIsReportedAndTheTimelineStillGoes)
{
    SettingsView& view = open();
    const fs::path folder = History::directory();
    fs::remove_all(folder);
    test::writeFile(folder, "a file where the folder belongs");
    Diagnostics::event("before");
    Diagnostics::queue().sync([] {});
    test::LogSince log("unlistable");

    view.state().historyAlert.set(HistoryAlert::confirmClear());
    settle();
    dismissWith(view.alert(), QStringLiteral("Clear History"));
    ASSERT_NE(view.alert(), nullptr);
    EXPECT_EQ(view.alert()->text(), QStringLiteral("Could not clear history"));
    EXPECT_NE(view.alert()->informativeText().indexOf(QString::fromStdString(folder.string())), -1);
    ASSERT_TRUE(view.state().historyAlert());
    EXPECT_EQ(view.state().historyAlert()->kind, HistoryAlert::Kind::clearFailed);
    EXPECT_FALSE(fs::exists(Log::directory() / "diagnostics.jsonl"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"history and diagnostics cleared"}));

    dismissWith(view.alert(), QStringLiteral("OK"));
    EXPECT_EQ(view.alert(), nullptr);
    EXPECT_EQ(view.state().historyAlert(), std::nullopt);
}

TEST_F(SettingsWindowTest, TheGlassStyleStaysOpaqueWithoutACompositingManager)
{
    platform.services().defaults->setString("windowStyle", "glass");
    QWidget feedback, other;
    feedback.setWindowTitle(QStringLiteral("Send Feedback"));
    other.setWindowTitle(QStringLiteral("Other"));
    const QColor before = other.palette().color(QPalette::Window);
    SettingsView& view = open();
    const QColor dark = QColor::fromRgbF(0.03f, 0.04f, 0.07f);
    EXPECT_FALSE(view.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(view.palette().color(QPalette::Window), dark);
    EXPECT_EQ(feedback.palette().color(QPalette::Window), dark);
    EXPECT_EQ(other.palette().color(QPalette::Window), before);
    EXPECT_EQ(WindowChrome::glassTitles(), (std::set<std::string>{"Orvane Settings", "Send Feedback"}));
}

} // namespace

TEST_F(SettingsWindowTest, EveryMenuAndModelRowHasRoomForItsTextsAtEveryTextSize)
{
    platform.services().defaults->setBool("settingsExpanded", true);
    for (const WindowTextSize size :
         {WindowTextSize::small, WindowTextSize::normal, WindowTextSize::large, WindowTextSize::extraLarge}) {
        SCOPED_TRACE(std::string(caseName(size)));
        platform.services().defaults->setString("windowTextSize", std::string(caseName(size)));
        SettingsWindow::discard();
        Type::forget();
        SettingsView& view = open();
        int menus = 0;
        for (CyberCard* card : view.cards()) {
            if (!card->expanded())
                card->header()->click();
            finishAnimations(view);
            settle();
            for (QComboBox* menu : card->findChildren<QComboBox*>()) {
                ++menus;
                QStyleOptionComboBox option;
                option.initFrom(menu);
                option.editable = false;
                const QRect field =
                    menu->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, menu);
                for (int i = 0; i < menu->count(); ++i)
                    EXPECT_LE(menu->fontMetrics().horizontalAdvance(menu->itemText(i)), field.width())
                        << menu->itemText(i).toStdString();
            }
        }
        EXPECT_GE(menus, 3); // Deadline, Insert, retention
        // The browsers' rows get the width their grown columns need.
        int rows = 0;
        for (QWidget* widget : view.findChildren<QWidget*>()) {
            const auto* row = dynamic_cast<const ModelRow*>(widget); // no meta-object of its own
            if (!row || !row->isVisible())
                continue;
            ++rows;
            EXPECT_GE(row->width(), row->minimumSizeHint().width()) << row->engine().id;
        }
        EXPECT_GT(rows, 0);
    }
}

TEST_F(SettingsWindowTest, TabGoesThroughTheRailThenTheColumnTopToBottomThenTheFooter)
{
    platform.services().defaults->setBool("settingsExpanded", true);
    SettingsView& view = open();
    QApplication::setActiveWindow(&view);
    for (CyberCard* card : view.cards())
        if (!card->expanded())
            card->header()->click();
    finishAnimations(view);
    settle();

    QWidget* rail = view.findChild<QWidget*>(QStringLiteral("settingsRail"));
    QWidget* first = view.findChild<QWidget*>(QStringLiteral("rail.dictation"));
    ASSERT_NE(first, nullptr);
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited;
    for (int presses = 0; presses < 1000; ++presses) {
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (!visited.empty() && now == visited.front())
            break;
        visited.push_back(now);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(now, &tab);
    }
    ASSERT_GT(visited.size(), 20u);
    ASSERT_EQ(QApplication::focusWidget(), first) << "Tab never came back round";

    // The rail's rows first, then the column in reading order: each control below the one before, or on
    // its line and to its right.
    std::size_t i = 0;
    while (i < visited.size() && rail->isAncestorOf(visited[i]))
        ++i;
    EXPECT_GE(i, 3u);
    QWidget* column = view.findChild<QWidget*>(QStringLiteral("settingsColumn"));
    for (std::size_t k = i; k < visited.size(); ++k)
        EXPECT_TRUE(column->isAncestorOf(visited[k])) << k;
    const auto place = [&](QWidget* w) { return QRect(w->mapTo(column, QPoint(0, 0)), w->size()); };
    for (std::size_t k = i + 1; k < visited.size(); ++k) {
        const QRect before = place(visited[k - 1]), now = place(visited[k]);
        const bool below = now.top() >= before.center().y();
        const bool besideRight = now.top() < before.bottom() && now.left() >= before.left();
        EXPECT_TRUE(below || besideRight)
            << visited[k - 1]->metaObject()->className() << " " << visited[k - 1]->objectName().toStdString()
            << " then " << visited[k]->metaObject()->className() << " " << visited[k]->objectName().toStdString();
    }
    // The footer's button ends the round.
    auto* last = dynamic_cast<QPushButton*>(visited.back());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), QStringLiteral("Send Feedback"));
}
