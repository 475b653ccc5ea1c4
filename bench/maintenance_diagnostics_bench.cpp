#include "maintenance/DiagnosticBundle.h"
#include "platform/Files.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

// A log of full lines with the kinds of private data the export masks.
std::string logText(std::size_t bytes) {
    const std::string lines =
        "2026-12-25 20:41:12.345  I  nv.cap.read  code=cap_selection  msg=\"[取词] 取到 10 个字符"
        "「示例科技今天涨了多少」\"\n"
        "2026-12-25 20:41:12.400  I  nv.recog.hit  code=recog_hit  hits=1  msg=\"识别到 600519\"\n"
        "2026-12-25 20:44:00.000  I  nv.remote.peer  code=remote_found  addr=192.168.1.23\n"
        "2026-12-25 20:45:00.000  I  nv.jump.ok  code=jump_ok  app=com.example.broker  "
        "msg=\"打开 /home/alice/Downloads/quote.html\"\n";
    std::string text;
    while (text.size() < bytes) {
        text += lines;
    }
    return text;
}

} // namespace

// The files of an export whose three logs are at their rotation size, with a full list of
// recent problems: three 32 KiB tails and 200 problem lines go through the masking.
static void BM_DiagnosticEntries(benchmark::State& state) {
    platform::fake::TemporaryDirectory dir;
    std::error_code ec;
    const std::string log = logText(512 * 1024);
    for (const char* name : {"log.txt", "log.1.txt", "log.2.txt"}) {
        platform::writeFileAtomically(dir.path() / name, log, ec);
    }
    DiagnosticBundleInput input;
    input.timeZone = "Asia/Shanghai";
    input.logPath = dir.path() / "log.txt";
    input.reportLines = std::vector<std::string>(50, "自动静音（7 天）：1 个（bundleID 不导出）");
    input.redactionTerms = {"某券商交易端", "com.example.broker", "org.example.chat"};
    input.settingsJSON = R"({"enablePinyin":true,"historyLimit":20,"autoDismissSeconds":4.5})";
    input.problemLines = std::vector<std::string>(
        200, "2026-12-25 20:46:10.000  E  nv.jump.fail  code=jump_typing_blocked  "
             "app=com.example.broker  msg=\"代码 600519 没有送达\"");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto entries = DiagnosticBundle::entries(input);
        for (const auto& entry : entries) {
            bytes += entry.data.size();
        }
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DiagnosticEntries)->Unit(benchmark::kMillisecond);
