#include "capture/AutoSilenceList.h"
#include "capture/SelectionEventGate.h"
#include "capture/SelectionReader.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

} // namespace

// Every 0.4 s poll of an unchanged 200-character selection ends here.
static void BM_GatePollOfAnUnchangedSelection(benchmark::State& state) {
    SelectionEventGate gate;
    const std::string text = " " + repeated("贵州茅台600519", 20) + "\n";
    auto now = SelectionEventGate::Clock::now();
    gate.evaluate(text, "轮询", false, now);
    for (auto _ : state) {
        now += std::chrono::milliseconds(400);
        benchmark::DoNotOptimize(gate.evaluate(text, "轮询", false, now));
    }
}
BENCHMARK(BM_GatePollOfAnUnchangedSelection);

// The reader's own work for a selection in a text field (the guard with value and range),
// over a scripted element that answers at once.
static void BM_ReadSelectedTextInATextField(benchmark::State& state) {
    platform::fake::ManualMainQueue main;
    platform::fake::FakeAccessibility fake(main);
    platform::fake::FakeScreens screens;
    const platform::AXElement field(7, "field");
    const std::string value = repeated("今天买了贵州茅台", 20) + " 600519";
    fake.set(field, platform::ax::role, std::string("AXTextField"));
    fake.set(field, platform::ax::value, value);
    fake.set(field, platform::ax::selectedText, std::string("600519"));
    fake.set(field, platform::ax::selectedTextRange, platform::AXTextRange{161, 6});
    SelectionReader reader(fake, screens);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader.readSelectedText(field));
        fake.clearReads();
    }
}
BENCHMARK(BM_ReadSelectedTextInATextField);

// A failure that silences an application saves the whole list; 50 silenced applications.
static void BM_AutoSilenceFailureThatSilences(benchmark::State& state) {
    platform::fake::ManualClock clock;
    platform::fake::MemoryPreferences defaults;
    AutoSilenceList list(defaults, clock);
    for (int i = 0; i < 50; ++i) {
        for (int n = 0; n < 3; ++n) {
            list.recordFailure("org.example.app" + std::to_string(i));
        }
    }
    for (auto _ : state) {
        list.recordFailure("org.example.reader");
        list.recordFailure("org.example.reader");
        benchmark::DoNotOptimize(list.recordFailure("org.example.reader"));
    }
}
BENCHMARK(BM_AutoSilenceFailureThatSilences);
