// Prints what recognition finds, one JSON line per input line, so that a list of real texts can
// be checked by eye or compared between two builds:
//
//   recognition_harness [FILE]        (standard input without FILE)
//
// Each line gives {"text", "hits": [{"code", "market", "name", "matchKind", "position"}]},
// hits in ranked order, from the recognition service over the bundled lexicon (or the one
// named by NEREVO_BENCH_LEXICON) with the default options. The load is reported on standard
// error.

#include "RecognitionBench.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

using namespace nerevo;

namespace {

// Standard output in large writes. JSON strings go straight into the buffer as nlohmann's
// writer gives them for well-formed UTF-8 (short escapes where JSON has them, \u00xx for other
// control characters, everything else as it is), without building a JSON value per line. Not
// the diagnostics bundle's writer: the output must stay the same, byte for byte, as that of
// earlier builds of the harness, to be compared with it.
class Output {
public:
    Output()
        : buffer_(kFlushAt + kRoom) {}
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void put(std::string_view text) {
        room(text.size());
        std::memcpy(buffer_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void put(char c) {
        room(1);
        buffer_[used_++] = c;
    }
    void put(int number) {
        room(16);
        used_ = static_cast<std::size_t>(
            std::to_chars(buffer_.data() + used_, buffer_.data() + used_ + 16, number).ptr -
            buffer_.data());
    }
    void putString(std::string_view text) {
        // At most six bytes (\u00xx) for each one, and the quotation marks.
        room(text.size() * 6 + 2);
        char* out = buffer_.data() + used_;
        *out++ = '"';
        std::size_t i = 0;
        while (i < text.size()) {
            // Runs that need no escape are copied whole, found eight bytes at a time.
            std::size_t end = i;
            while (end + 8 <= text.size() && !anyToEscape(text.data() + end)) {
                end += 8;
            }
            while (end < text.size() && !toEscape(text[end])) {
                ++end;
            }
            std::memcpy(out, text.data() + i, end - i);
            out += end - i;
            if (end == text.size()) {
                break;
            }
            out = escape(out, text[end]);
            i = end + 1;
        }
        *out++ = '"';
        used_ = static_cast<std::size_t>(out - buffer_.data());
    }
    void endLine() {
        put('\n');
        if (used_ >= kFlushAt) {
            flush();
        }
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    static constexpr std::size_t kRoom = 1 << 16;

    static bool toEscape(char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
    }
    // Whether any of the eight bytes needs an escape.
    static bool anyToEscape(const char* at) {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        std::uint64_t bytes;
        std::memcpy(&bytes, at, 8);
        const auto zeroByte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
        // A byte below 0x20 sets its high bit; no byte at or above it borrows.
        const std::uint64_t control = (bytes - 0x20 * ones) & ~bytes & highs;
        return (control | zeroByte(bytes ^ ('"' * ones)) | zeroByte(bytes ^ ('\\' * ones))) != 0;
    }
    static char* escape(char* out, char c) {
        const char* shortForm = nullptr;
        switch (c) {
        case '"':
            shortForm = "\\\"";
            break;
        case '\\':
            shortForm = "\\\\";
            break;
        case '\b':
            shortForm = "\\b";
            break;
        case '\f':
            shortForm = "\\f";
            break;
        case '\n':
            shortForm = "\\n";
            break;
        case '\r':
            shortForm = "\\r";
            break;
        case '\t':
            shortForm = "\\t";
            break;
        default:
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            std::memcpy(out, escaped, 6);
            return out + 6;
        }
        std::memcpy(out, shortForm, 2);
        return out + 2;
    }
    void room(std::size_t bytes) {
        if (used_ + bytes > buffer_.size()) {
            buffer_.resize(std::max(buffer_.size() * 2, used_ + bytes));
        }
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, used_, stdout);
        used_ = 0;
    }

    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// One output line. A text that is not UTF-8 goes through nlohmann, whose writer replaces the
// ill-formed bytes.
void describe(Output& out, const std::string& text, const std::vector<StockHit>& hits) {
    if (!Utf8Text::isValid(text)) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const StockHit& hit : hits) {
            list.push_back({{"code", hit.entry.code},
                            {"market", toRaw(hit.entry.market)},
                            {"name", hit.entry.name},
                            {"matchKind", toRaw(hit.matchKind)},
                            {"position", hit.position}});
        }
        const nlohmann::ordered_json line = {{"text", text}, {"hits", std::move(list)}};
        out.put(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    out.put("{\"text\":");
    out.putString(text);
    out.put(",\"hits\":[");
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const StockHit& hit = hits[i];
        out.put(i == 0 ? "{\"code\":" : ",{\"code\":");
        out.putString(hit.entry.code);
        out.put(",\"market\":");
        out.putString(toRaw(hit.entry.market));
        out.put(",\"name\":");
        out.putString(hit.entry.name);
        out.put(",\"matchKind\":");
        out.putString(toRaw(hit.matchKind));
        out.put(",\"position\":");
        out.put(hit.position);
        out.put('}');
    }
    out.put("]}");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: recognition_harness [FILE]\n";
        return 2;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1]);
        if (!file) {
            std::cerr << "cannot read " << argv[1] << "\n";
            return 1;
        }
    }
    std::istream& in = argc == 2 ? file : std::cin;

    RecognitionService service(bench::benchEnvironment());
    service.ensureLoaded();
    if (service.loadProblem()) {
        std::cerr << *service.loadProblem() << "\n";
        return 1;
    }
    std::cerr << service.lexiconPath() << ": version " << service.version() << ", "
              << service.lexiconEntryCount().value_or(0) << " entries, loaded in "
              << service.loadMilliseconds() << " ms\n";

    const RecognizerOptions options = RecognizerOptions::defaultOptions();
    Output out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        describe(out, line, service.recognize(line, options));
        out.endLine();
    }
    return 0;
}
