#pragma once

// What the recognition measurements share: the lexicon they load (the one this build ships,
// or the lexicon.json named by NEREVO_BENCH_LEXICON, for example one built from a fuller list
// with nerevo-lexicon build and sign), a recognition service over it alone, the resident size
// of the process, and a capture crowded with codes.

#include "recognition/BundledLexicon.h"
#include "recognition/RecognitionService.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <unistd.h>

namespace nerevo::bench {

inline std::filesystem::path benchLexiconPath() {
    const char* path = std::getenv("NEREVO_BENCH_LEXICON");
    return path && *path ? std::filesystem::path(path) : BundledLexicon::path();
}

// No candidate file but that one: its folder plays the program's resource folder, so the file
// must be named lexicon.json.
inline RecognitionService::Environment benchEnvironment() {
    RecognitionService::Environment environment;
    environment.resourceDirectory = benchLexiconPath().parent_path();
    environment.keys = LexiconSignature::builtInKeys();
    return environment;
}

inline double residentMegabytes() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// About 200 UTF-16 units of what people select: names in both scripts, codes with and without
// tags, full-width digits, tickers, dates, amounts and punctuation of both widths.
inline constexpr std::u16string_view kCodeDenseSample =
    u"贵州茅台（600519.SH）今天大涨5%，收盘价1688.00元；騰訊控股 HK00700 与 00700.HK 同列。"
    u"宁德时代 300750、比亚迪 002594 走势分化，AAPL、TSLA 和 NVDA 盘后上涨。"
    u"２０２６年９月１１日 第3页：中國平安，《招商银行》「600036」sz000001 平安银行 "
    u"Tesla 与 Apple 财报后 BRK.B 持平，沪深300ETF 510300 放量。";

} // namespace nerevo::bench
