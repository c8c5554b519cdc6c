// Costs of the settings window on the main thread, offscreen, with 200 dictations in the history (what
// the console strip reads at each evaluation):
// - the first show(): reading the state, building the window and its column, the first evaluation and
//   poll, the layout and the first paint (target: under 200 ms);
// - the rebuild after a change of the text size, to its first paint (under 100 ms);
// - a poll tick that changes nothing (under 1 ms): it evaluates nothing, so no history file is read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QImage>

#include "OffscreenMain.h"
#include "ScriptedAudio.h"
#include "ScriptedKeyboard.h"
#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "foundations/Diagnostics.h"
#include "foundations/History.h"
#include "foundations/Log.h"
#include "foundations/Prefs.h"
#include "platform/posix/PosixPlatform.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"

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

} // namespace

int main(int argc, char** argv)
{
    return orvane::bench::runOffscreen(argc, argv, "settings_bench");
}
