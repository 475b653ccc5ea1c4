#include "core/LogEventFormatter.h"
#include "core/LogSanitizer.h"
#include "core/NerevoLog.h"
#include "platform/Clock.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

static void BM_FormatEvent(benchmark::State& state) {
    const LogFields fields{{"app", "com.example.market"}, {"code", "jump_ok"}, {"len", "42"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            LogEventFormatter::format(LogLevel::info, "nv.jump.inject.ok", fields, "已输入代码"));
    }
}
BENCHMARK(BM_FormatEvent);

static void BM_RedactReportLine(benchmark::State& state) {
    const std::string line =
        "2026-01-01 10:00:00.000  I  nv.cap.skip  code=cap_gate  "
        "path=/home/alice/x  peer=192.168.1.23  msg=\"取到 12 个字符「贵州茅台600519」\"";
    for (auto _ : state) {
        benchmark::DoNotOptimize(LogSanitizer::redactReport(line));
    }
}
BENCHMARK(BM_RedactReportLine);

// One whole log call as the shared log makes it: format, stamp, open, append, close.
static void BM_LogEventToFile(benchmark::State& state) {
    platform::fake::TemporaryDirectory dir;
    LogFile file(dir.path() / "log.txt");
    RecentProblemLog problems(200);
    const LogSink sink{LogLevel::info, &file, &problems, &platform::systemClock()};
    const LogFields fields{{"code", "jump_ok"}, {"app", "com.example.market"}, {"len", "42"}};
    for (auto _ : state) {
        NerevoLog::emit(sink, LogLevel::info, "nv.jump.inject.ok", fields, "已输入代码");
    }
}
BENCHMARK(BM_LogEventToFile);
