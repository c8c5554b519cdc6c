// Costs of the settings window on the main thread, offscreen, with 200 dictations in the history (what
// the console strip reads at each evaluation):
// - the first show(): reading the state, building the window and its column, the first evaluation and
//   poll, the layout and the first paint (target: under 200 ms);
// - the rebuild after a change of the text size, to its first paint (under 100 ms);
// - a poll tick that changes nothing (under 1 ms): it evaluates nothing, so no history file is read
//   (it compares the history's revision only);
// - the dictionary card with many rules: the window's first show with the card opened, to its first
//   paint (target at 40,000 rules: under 150 ms and under 60 MB more memory than with none), and ADD and
//   REMOVE at 40,000 rules (under 20 ms each), the file's reading and writing included.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QVariantAnimation>

#include "OffscreenMain.h"
#include "ScriptedAudio.h"
#include "ScriptedKeyboard.h"
#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "dictation/Dictionary.h"
#include "foundations/Diagnostics.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "foundations/kit/CyberCard.h"
#include "platform/posix/PosixPlatform.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/cards/DictionaryEditor.h"
#include "settings/controls/TextField.h"

using namespace orvane;

namespace {

// The fakes the window polls, and a history of 200 dictations.
class Fixture {
public:
    Fixture()
    {
        platform.services().audio = std::make_shared<test::ScriptedAudio>();
        platform.services().speech = std::make_shared<test::ScriptedSpeech>();
        platform.services().keyboard = std::make_shared<test::ScriptedKeyboard>();
        platform.apply();
        for (int i = 0; i < 200; ++i)
            History::append("a dictation of a few words to keep", 3.2, 0.4 + 0.01 * (i % 50), "apple-on-device");
        platform.services().defaults->setBool("settingsExpanded", true);
    }
    ~Fixture()
    {
        SettingsWindow::discard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Type::forget();
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }

    // Runs the posted work, the layouts and a paint of the whole window.
    void settleAndPaint(SettingsView& view)
    {
        platform.loop().runUntilIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        platform.loop().runUntilIdle();
        image.fill(Qt::black);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    test::TestPlatform platform;
    QImage image{840, 820, QImage::Format_ARGB32_Premultiplied};
};

void BM_FirstShow(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        SettingsWindow::show();
        fixture.settleAndPaint(*SettingsWindow::view());
        state.PauseTiming();
        SettingsWindow::discard();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RebuildAfterTextSizeChange(benchmark::State& state)
{
    Fixture fixture;
    SettingsWindow::show();
    SettingsView& view = *SettingsWindow::view();
    fixture.settleAndPaint(view);
    bool large = false;
    for (auto _ : state) {
        large = !large;
        view.state().textSize.set(large ? WindowTextSize::large : WindowTextSize::normal);
        view.state().settle();
        fixture.settleAndPaint(view);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["builds"] = view.builds();
}
BENCHMARK(BM_RebuildAfterTextSizeChange)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Polls the shown window again and again; nothing changes between the polls.
void quietPolls(benchmark::State& state, Fixture& fixture)
{
    SettingsWindow::show();
    SettingsView& view = *SettingsWindow::view();
    fixture.settleAndPaint(view);
    const int evaluations = view.evaluations();
    for (auto _ : state)
        view.poll();
    if (view.evaluations() != evaluations)
        state.SkipWithError("a poll that changed nothing evaluated the column");
}

void BM_QuietPollTick(benchmark::State& state)
{
    Fixture fixture;
    quietPolls(state, fixture);
}
BENCHMARK(BM_QuietPollTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same tick with the real list of running processes, which the check for rival dictation
// applications walks in /proc at every poll.
void BM_QuietPollTickWithProcesses(benchmark::State& state)
{
    Fixture fixture;
    fixture.platform.services().workspace = platform::makeProcWorkspace("orvane", "1.2.3");
    fixture.platform.apply();
    quietPolls(state, fixture);
    state.counters["processes"] = static_cast<double>(platform::workspace().runningApplications().size());
}
BENCHMARK(BM_QuietPollTickWithProcesses)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- the dictionary card ----

// A rules file of `count` literal rules, written as the card writes it, its rules precompiled (what they
// cost is BM_DictionaryPrecompile's).
void writeRules(int count)
{
    std::vector<DictionaryRule> rules;
    rules.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rules.emplace_back("heard " + std::to_string(i), "written " + std::to_string(i), false);
    DictionaryStore::save(rules);
    Dictionary::finishPrecompiling();
}

// The editor of the window opened with `rules` rules; none (the benchmark skipped) when it shows another
// number of rules.
DictionaryEditor* checked(benchmark::State& state, DictionaryEditor* editor, int rules)
{
    if (!editor || editor->rowCount() != rules) {
        state.SkipWithError("the card does not show the rules written");
        return nullptr;
    }
    return editor;
}

// The resident memory of this process, in bytes.
double residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

void finishAnimations(QWidget& root)
{
    for (auto* animation : root.findChildren<QVariantAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            animation->setCurrentTime(animation->duration());
}

DictionaryEditor* dictionaryEditor(SettingsView& view)
{
    for (QWidget* child : view.findChildren<QWidget*>())
        if (auto* editor = dynamic_cast<DictionaryEditor*>(child))
            return editor;
    return nullptr;
}

// Shows the window, opens the dictionary card and paints the whole window.
DictionaryEditor* openDictionaryCard(Fixture& fixture)
{
    SettingsWindow::show();
    SettingsView& view = *SettingsWindow::view();
    CyberCard* card = view.card("dictionary");
    if (!card->expanded())
        card->header()->click();
    finishAnimations(view);
    fixture.settleAndPaint(view);
    return dictionaryEditor(view);
}

void closeWindow()
{
    SettingsWindow::discard();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first show with the card opened; the memory counter is what the process holds more afterwards
// than before the first show (the state's and the card's copies of the rules included).
void openDictionaryCardWith(benchmark::State& state, int rules)
{
    Fixture fixture;
    writeRules(rules);
    const double before = residentBytes();
    double after = before;
    int made = 0;
    for (auto _ : state) {
        DictionaryEditor* editor = openDictionaryCard(fixture);
        state.PauseTiming();
        after = std::max(after, residentBytes());
        if (!checked(state, editor, rules))
            break;
        made = editor->rowsMade();
        closeWindow();
        state.ResumeTiming();
    }
    state.counters["rows_made"] = made;
    state.counters["more_MB"] = (after - before) / (1024.0 * 1024.0);
}

// The very first opening in this process, before the window was ever shown with rules.
void BM_OpenDictionaryCardFirstCall(benchmark::State& state)
{
    openDictionaryCardWith(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_OpenDictionaryCardFirstCall)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenDictionaryCard(benchmark::State& state)
{
    openDictionaryCardWith(state, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_OpenDictionaryCard)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// ADD with the two fields filled, to the list shown again; REMOVE of the first rule and of the last. The
// list keeps its length: what one press does, the untimed other undoes.
void typeRule(DictionaryEditor& editor, const char* heard, const char* replace)
{
    for (auto [field, text] : {std::pair{editor.heardField(), heard}, {editor.replaceField(), replace}}) {
        field->setText(text);
        emit field->textEdited(text);
    }
}

void BM_DictionaryAdd(benchmark::State& state)
{
    Fixture fixture;
    writeRules(static_cast<int>(state.range(0)));
    DictionaryEditor* editor = checked(state, openDictionaryCard(fixture), static_cast<int>(state.range(0)));
    if (!editor)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        typeRule(*editor, "added phrase", "added text");
        state.ResumeTiming();
        editor->addButton()->click();
        fixture.settleAndPaint(*SettingsWindow::view());
        state.PauseTiming();
        editor->removeButton(editor->rowCount() - 1)->click();
        fixture.settleAndPaint(*SettingsWindow::view());
        state.ResumeTiming();
    }
    state.counters["rows_made"] = editor->rowsMade();
}
BENCHMARK(BM_DictionaryAdd)
    ->Arg(10)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_DictionaryRemove(benchmark::State& state)
{
    Fixture fixture;
    writeRules(static_cast<int>(state.range(0)));
    DictionaryEditor* editor = checked(state, openDictionaryCard(fixture), static_cast<int>(state.range(0)));
    if (!editor)
        return;
    const bool last = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        QPushButton* remove = editor->removeButton(last ? editor->rowCount() - 1 : 0);
        state.ResumeTiming();
        remove->click();
        fixture.settleAndPaint(*SettingsWindow::view());
        state.PauseTiming();
        typeRule(*editor, "added phrase", "added text");
        editor->addButton()->click();
        fixture.settleAndPaint(*SettingsWindow::view());
        state.ResumeTiming();
    }
    state.counters["rows_made"] = editor->rowsMade();
}
BENCHMARK(BM_DictionaryRemove)
    ->ArgNames({"rules", "last"})
    ->Args({10, 0})
    ->Args({40000, 0})
    ->Args({40000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first ADD or REMOVE after the card opened with `rules` rules (range 1: 0 ADD, 1 REMOVE of the first
// rule, 2 REMOVE of the last), in a process that has not edited the dictionary before.
void BM_DictionaryEditFirstCall(benchmark::State& state)
{
    Fixture fixture;
    const int count = static_cast<int>(state.range(0));
    writeRules(count);
    DictionaryEditor* editor = checked(state, openDictionaryCard(fixture), count);
    if (!editor)
        return;
    const auto kind = state.range(1);
    if (kind == 0)
        typeRule(*editor, "added phrase", "added text");
    QPushButton* button = kind == 0 ? editor->addButton() : editor->removeButton(kind == 1 ? 0 : count - 1);
    for (auto _ : state) {
        button->click();
        fixture.settleAndPaint(*SettingsWindow::view());
    }
    if (editor->rowCount() != (kind == 0 ? count + 1 : count - 1))
        state.SkipWithError("the edit did not change the list");
}
BENCHMARK(BM_DictionaryEditFirstCall)
    ->ArgNames({"rules", "edit"})
    ->Args({40000, 0})
    ->Args({40000, 1})
    ->Args({40000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// What of ADD and REMOVE is the window's: the list changed by one rule at its end, settled (the summary,
// the card's rows) and painted, without the file.
void BM_DictionaryListChange(benchmark::State& state)
{
    Fixture fixture;
    writeRules(static_cast<int>(state.range(0)));
    DictionaryEditor* editor = checked(state, openDictionaryCard(fixture), static_cast<int>(state.range(0)));
    if (!editor)
        return;
    SettingsView& view = *SettingsWindow::view();
    const auto rules = view.state().rules();
    auto longer = rules;
    longer.emplace_back("added phrase", "added text", false);
    bool added = false;
    for (auto _ : state) {
        added = !added;
        view.state().rules.set(added ? longer : rules);
        view.state().settle();
        fixture.settleAndPaint(view);
    }
    state.counters["rows_made"] = editor->rowsMade();
}
BENCHMARK(BM_DictionaryListChange)
    ->Arg(10)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What of ADD and REMOVE is the rules file's: its reading (before every change) and its saving (which
// compiles the rules for the next dictation too).
void BM_DictionaryFileRead(benchmark::State& state)
{
    Fixture fixture;
    writeRules(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DictionaryStore::read());
}
BENCHMARK(BM_DictionaryFileRead)->Arg(40000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DictionaryFileSave(benchmark::State& state)
{
    Fixture fixture;
    writeRules(static_cast<int>(state.range(0)));
    const auto rules = DictionaryStore::read().rules;
    for (auto _ : state)
        benchmark::DoNotOptimize(DictionaryStore::save(rules));
}
BENCHMARK(BM_DictionaryFileSave)->Arg(40000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What a save leaves to the dictionary's own queue, and what every dictation's compile() then costs: the
// first precompile of `count` rules compiles each pattern (the memory counter is what the compiled
// patterns hold), a later one and compile() find them all made.
std::vector<DictionaryRule> compiledRules(int count, const std::string& word)
{
    std::vector<DictionaryRule> rules;
    rules.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rules.emplace_back(word + " " + std::to_string(i), "written " + std::to_string(i), false);
    return rules;
}

void BM_DictionaryPrecompileFirstCall(benchmark::State& state)
{
    const auto rules = compiledRules(static_cast<int>(state.range(0)), "precompiled");
    const double before = residentBytes();
    for (auto _ : state)
        Dictionary::precompile(rules);
    state.counters["more_MB"] = (residentBytes() - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DictionaryPrecompileFirstCall)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DictionaryPrecompile(benchmark::State& state)
{
    const auto rules = compiledRules(static_cast<int>(state.range(0)), "kept");
    Dictionary::precompile(rules);
    for (auto _ : state)
        Dictionary::precompile(rules);
}
BENCHMARK(BM_DictionaryPrecompile)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_DictionaryCompile(benchmark::State& state)
{
    const auto rules = compiledRules(static_cast<int>(state.range(0)), "dictated");
    Dictionary::precompile(rules);
    for (auto _ : state)
        benchmark::DoNotOptimize(Dictionary::compile(rules));
}
BENCHMARK(BM_DictionaryCompile)->Arg(40000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return orvane::bench::runOffscreen(argc, argv, "settings_bench");
}
