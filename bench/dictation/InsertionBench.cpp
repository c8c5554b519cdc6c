// The insertion path of one dictation: saving the clipboard, writing the text, the delivery with the
// focus given back to the anchor, the paste chord and the restore. The fixed delays of the time line
// (0.06 s, 1.0 s) pass in virtual time, so only the work itself is measured.
#include <benchmark/benchmark.h>

#include "MemoryPasteboard.h"
#include "ScriptedAccessibility.h"
#include "ScriptedKeyboard.h"
#include "TestPlatform.h"
#include "dictation/FocusAnchor.h"
#include "dictation/TextInserter.h"
#include "foundations/Log.h"

using namespace orvane;

namespace {

void BM_InsertPasteAndRestore(benchmark::State& state)
{
    test::TestPlatform platform;
    auto keyboard = std::make_shared<test::ScriptedKeyboard>();
    auto pasteboard = std::make_shared<test::MemoryPasteboard>();
    auto accessibility = std::make_shared<test::ScriptedAccessibility>();
    platform.services().keyboard = keyboard;
    platform.services().pasteboard = pasteboard;
    platform.services().accessibility = accessibility;
    platform.apply();
    const platform::RunningApplication editor{700, "gedit", "gedit"};
    platform.workspace().running = {editor, {4242, "orvane", "orvane"}};
    platform.workspace().front = editor;
    accessibility->focused[editor.pid] = "0x3a00007";
    const std::string text(400, 'a'); // a long sentence or two

    for (auto _ : state) {
        pasteboard->copyFromAnotherApplication({test::MemoryPasteboard::textItem("the user's own copy"),
                                                test::MemoryPasteboard::textItem("a second item")});
        const auto anchor = FocusAnchor::capture(editor);
        TextInserter::insert(text, editor, anchor);
        platform.loop().advanceBy(TextInserter::pasteDelay);
        platform.loop().advanceBy(TextInserter::restoreDelay);
        benchmark::DoNotOptimize(pasteboard->items.data());
        state.PauseTiming();
        keyboard->pastes.clear();
        pasteboard->writes.clear();
        state.ResumeTiming();
    }
    Log::tail(0);
}
BENCHMARK(BM_InsertPasteAndRestore);

} // namespace

BENCHMARK_MAIN();
