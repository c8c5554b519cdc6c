// Costs of the model browser on the main thread: sorting and filtering every dictation row for a column
// (budget 0.5 ms), and one full repaint of the dictation table as the settings window shows it (budget
// 8 ms), at pixel ratio 1 and 2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include "OffscreenMain.h"
#include "ScriptedHttp.h"
#include "ScriptedSpeech.h"
#include "TestPlatform.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"
#include "models/EngineCatalog.h"
#include "models/browser/ModelTable.h"
#include "models/browser/ModelTableView.h"

using namespace orvane;
using Column = ModelTable::Column;
using Filter = ModelTable::Filter;

namespace {

// A platform of fakes whose HTTP client refuses every request at once (no server runs).
struct Platform {
    Platform()
    {
        platform.services().http = std::make_shared<test::ScriptedHttp>();
        platform.services().speech = std::make_shared<test::ScriptedSpeech>();
        platform.apply();
    }
    ~Platform()
    {
        Log::queue().sync([] {});
        Diagnostics::queue().sync([] {});
    }
    test::TestPlatform platform;
};

void BM_SortAndFilterAllRows(benchmark::State& state)
{
    Platform platform;
    ModelTable::State table;
    table.engines = EngineCatalog::dictationEngines();
    table.sort = static_cast<Column>(state.range(0));
    table.filter = static_cast<Filter>(state.range(1));
    table.ascending = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(table.rows());
    state.SetLabel(std::string(caseName(table.sort)) + " " + std::string(caseName(table.filter)));
}
BENCHMARK(BM_SortAndFilterAllRows)
    ->ArgsProduct({{0, 1, 5, 6}, {0, 3}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_FullRepaint(benchmark::State& state)
{
    Platform platform;
    std::string selected = "apple-on-device";
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view =
        new ModelTableView(EngineRole::dictation, Binding<std::string>::to(selected), [](const std::string&) {});
    column->addWidget(view);
    window.resize(640, 1000);
    window.show();
    const auto tasks = view->model().tasks();
    while (view->model().state().engines.empty() || tasks->load() > 0)
        platform.platform.loop().runUntilIdle();
    platform.platform.loop().runUntilIdle();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.resize(640, window.sizeHint().height());

    // The table's own painting: the window behind it (the settings window's background) is not part of it.
    const double ratio = static_cast<double>(state.range(0));
    QImage image(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(Qt::black);
        state.ResumeTiming();
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("pixel ratio " + std::to_string(state.range(0)) + ", " + std::to_string(view->shownRows().size()) +
                   " rows");
    window.hide();
    while (tasks->load() > 0)
        platform.platform.loop().runUntilIdle();
}
BENCHMARK(BM_FullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // The table paints without a display.
    return orvane::bench::runOffscreen(argc, argv, "model_browser_bench");
}
