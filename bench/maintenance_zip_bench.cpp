#include "maintenance/ZipWriter.h"

#include <benchmark/benchmark.h>

using namespace nerevo;

namespace {

std::string filler(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += "2026-12-25 20:52:54.123  I  nv.jump.inject.ok  code=jump_ok  msg=\"已输入代码\"\n";
    }
    text.resize(bytes);
    return text;
}

} // namespace

// A diagnostics export: three 32 KiB log tails and three small files.
static void BM_ArchiveDiagnostics(benchmark::State& state) {
    const std::vector<ZipEntry> entries = {
        {"诊断报告.txt", filler(3000)},       {"日志尾部-已隐去选中的文字.txt", filler(32768)},
        {"日志尾部-更早.txt", filler(65536)}, {"errors.txt", filler(4000)},
        {"settings.diff.json", filler(1500)}, {"manifest.json", filler(900)},
    };
    const auto date = std::chrono::system_clock::now();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto archive = ZipWriter::archive(entries, date, "Asia/Shanghai");
        bytes += std::get<std::string>(archive).size();
        benchmark::DoNotOptimize(archive);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ArchiveDiagnostics);

static void BM_Crc32(benchmark::State& state) {
    const std::string data = filler(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZipWriter::crc32(data));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(32768)->Arg(16 << 20);
