// Reading the page of a market application on no accessibility bus from the screen: one read
// of its 1280 × 800 window, full of text as a quote page is (a header, index quotes, 14 rows of
// a quote table), as a jump's baseline and each of its checks take it: the capture of its
// pixels and Tesseract's lines for them, with Simplified Chinese and English. Needs a
// desktop of its own with room for the window,
//   NEREVO_TEST_SCREEN=1600x1000x24 scripts/with-test-service.sh desktop --
//   build/bench/jump_page_bench
// and skips without one. Tesseract's threads follow OMP_THREAD_LIMIT (the tests set 1).

#include "jump/JumpPageReader.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/tesseract/TesseractRecognizer.h"
#include "platform/linux/x11/X11Capture.h"
#include "platform/linux/x11/X11Desktop.h"
#include "support/ChildProcess.h"

#include <cstdlib>
#include <thread>

#include <benchmark/benchmark.h>

using namespace nerevo;
using namespace std::chrono_literals;

static void BM_ReadAWindowOfAQuotePage(benchmark::State& state) {
    if (!std::getenv("NEREVO_TEST_DESKTOP")) {
        state.SkipWithError("needs scripts/with-test-service.sh desktop");
        return;
    }
    test::ChildProcess app({NEREVO_X11_MARKET, "--stdin", "--size", "1280x800", "--rows", "14"});
    if (!app.waitForLine("ready", 20s)) {
        state.SkipWithError("the X11 market application did not start");
        return;
    }
    platform::fake::ManualMainQueue main;
    const auto workspace = platform::x11::createWorkspace(main, nullptr);
    const auto capture = platform::x11::createScreenCapture();
    const auto recognizer = platform::tesseract::createTextRecognizer();
    JumpProbe::PageReader reader(*capture, *recognizer);
    std::vector<platform::AppWindow> windows;
    for (int i = 0; i < 100 && windows.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        windows = workspace->windowsOf(app.pid(), {});
    }
    const auto displays = capture->shareableDisplays();
    const auto* list = std::get_if<std::vector<platform::CaptureDisplay>>(&displays);
    if (windows.empty() || !list || list->empty() ||
        platform::intersection(list->front().bounds, windows[0].frame) != windows[0].frame) {
        state.SkipWithError("the window is not wholly on the screen (NEREVO_TEST_SCREEN)");
        return;
    }
    const platform::Rect frame = windows[0].frame;
    const platform::Clock& clock = platform::systemClock();
    // The first read loads the engine on the reader's thread, which then keeps it.
    const auto loading = std::chrono::steady_clock::now();
    const auto first = reader.read(frame, clock.monotonicNow() + 60s, clock);
    state.counters["first_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loading)
            .count();
    if (!first || first->empty()) {
        state.SkipWithError("nothing read (is the language data installed?)");
        return;
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto read = reader.read(frame, clock.monotonicNow() + 60s, clock);
        lines = read ? read->size() : 0;
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_ReadAWindowOfAQuotePage)->Unit(benchmark::kMillisecond)->UseRealTime();
