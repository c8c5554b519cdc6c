// The costs of a feedback report on the form that builds it: the payload with the end of a long log
// attached (64,000 bytes read on the log queue) and its JSON body; rebuilding the form's preview from a
// draft change with that log attached (target: under 2 ms); and one repaint of the open form with the
// preview shown (target: under 8 ms), at pixel ratios 1 and 2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "OffscreenMain.h"
#include "TestPlatform.h"
#include "feedback/FeedbackPreview.h"
#include "feedback/FeedbackSubmitter.h"
#include "feedback/FeedbackView.h"
#include "foundations/Diagnostics.h"
#include "foundations/History.h"
#include "foundations/Log.h"

using namespace orvane;

namespace {

// 200 KB of log lines, so the tail is cut from a file larger than what is attached.
void writeLongLog()
{
    std::ofstream log(Log::directory() / "orvane.log", std::ios::binary);
    for (int i = 0; i < 2500; ++i)
        log << "2026-03-05T09:14:07Z dictation committed chars=42 reason=final engine=apple-on-device n=" << i << "\n";
}

void drain()
{
    Log::queue().sync([] {});
    Diagnostics::queue().sync([] {});
}

void BM_PayloadWithLogEncoded(benchmark::State& state)
{
    test::TestPlatform platform;
    writeLongLog();
    History::append("Please send the report to the team / thanks", 2.5, 0.3, "apple-on-device");
    const FeedbackDraft draft{FeedbackKind::bug, "  The pill stayed on screen.\n", "me@example.org", true, true, true};

    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string body = FeedbackSubmitter::encoded(
            FeedbackSubmitter::payload(draft, "6F9619FF-8B86-4D11-B42D-00C04FC964FF", "2026-03-05T09:14:07Z"));
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["body_bytes"] = static_cast<double>(bytes);
    drain();
}
BENCHMARK(BM_PayloadWithLogEncoded)->Unit(benchmark::kMicrosecond);

// The open form in its window, with a message typed and the preview shown.
struct OpenForm {
    OpenForm()
    {
        writeLongLog();
        window.resize(580, 700);
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        view = new FeedbackView("The pill stayed on screen after the second press.", [] {});
        box->addWidget(view);
        window.show();
        view->findChild<QAbstractButton*>(QStringLiteral("showPreview"))->click();
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QWidget window;
    FeedbackView* view = nullptr;
};

void BM_PreviewRebuildWith64KBLog(benchmark::State& state)
{
    test::TestPlatform platform;
    OpenForm form;
    auto* transcript = form.view->findChild<QCheckBox*>(QStringLiteral("includeTranscript"));
    auto* preview = form.view->findChild<FeedbackPreview*>(QStringLiteral("preview"));
    for (auto _ : state) {
        transcript->toggle(); // a draft change: the preview is built again, rows and all
        benchmark::DoNotOptimize(preview->rows().size());
    }
    state.counters["preview_bytes"] = static_cast<double>(preview->text().toUtf8().size());
    state.counters["rows"] = static_cast<double>(preview->rows().size());
    drain();
}
BENCHMARK(BM_PreviewRebuildWith64KBLog)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_OpenFormRepaintWithPreview(benchmark::State& state)
{
    test::TestPlatform platform;
    OpenForm form;
    const double ratio = static_cast<double>(state.range(0));
    QImage image(static_cast<int>(form.window.width() * ratio), static_cast<int>(form.window.height() * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        form.window.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    drain();
}
BENCHMARK(BM_OpenFormRepaintWithPreview)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // The form paints without a display.
    return orvane::bench::runOffscreen(argc, argv, "feedback_bench");
}
