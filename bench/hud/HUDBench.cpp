// Costs of the pill on the main thread: one repaint of the listening pill with its meter at pixel ratio
// 2 (target: under 2 ms median), and one frame of 28 bands through the meter physics (under 5 µs).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "OffscreenMain.h"
#include "TestPlatform.h"
#include "dictation/hud/HUDModel.h"
#include "dictation/hud/HUDView.h"
#include "foundations/Diagnostics.h"
#include "foundations/Log.h"

using namespace orvane;

namespace {

std::vector<double> speech(int frame)
{
    std::vector<double> bands(HUDModel::bandCount);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const double s = std::sin(0.4 * static_cast<double>(b) + 0.3 * frame);
        bands[b] = 0.3 + 0.6 * s * s;
    }
    return bands;
}

void BM_PillRepaintWithMeter(benchmark::State& state)
{
    test::TestPlatform platform;
    HUDModel model;
    HUDView view(model);
    model.setState("Listening");
    for (int i = 0; i < 30; ++i) {
        platform.clock().advance(0.035);
        model.push(speech(i));
    }
    const QSizeF size = view.idealSize();
    QImage image(static_cast<int>(std::ceil(size.width()) * 2), static_cast<int>(std::ceil(size.height()) * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.paintPill(painter, size);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    Log::queue().sync([] {});
    Diagnostics::queue().sync([] {});
}
BENCHMARK(BM_PillRepaintWithMeter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Frames 35 ms apart, as the capture path sends them: each push integrates in sub-steps.
void BM_ModelPush28Bands(benchmark::State& state)
{
    test::TestPlatform platform;
    HUDModel model;
    std::vector<std::vector<double>> frames;
    for (int i = 0; i < 64; ++i)
        frames.push_back(speech(i));
    std::size_t i = 0;
    for (auto _ : state) {
        platform.clock().advance(0.035);
        model.push(frames[i++ % frames.size()]);
        benchmark::DoNotOptimize(model.phase());
    }
}
BENCHMARK(BM_ModelPush28Bands)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // The pill paints without a display.
    return orvane::bench::runOffscreen(argc, argv, "hud_bench");
}
