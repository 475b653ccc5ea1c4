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
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace nerevo;

namespace {

// A byte buffer that is not cleared when made or grown: what is read or written fills it, and
// clearing a megabyte costs about as much as a hundred lines.
class Bytes {
public:
    explicit Bytes(std::size_t size)
        : data_(new char[size])
        , size_(size) {}

    char* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    char& operator[](std::size_t i) { return data_[i]; }
    // At least `size` bytes, the first `kept` of them as they were.
    void grow(std::size_t size, std::size_t kept) {
        std::unique_ptr<char[]> larger(new char[size]);
        std::memcpy(larger.get(), data_.get(), kept);
        data_ = std::move(larger);
        size_ = size;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_;
};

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

    // Where `bytes` more may be written, and written(end) once they are: a line's parts go
    // through the writers below into room claimed once for several of them.
    char* claim(std::size_t bytes) {
        room(bytes);
        return buffer_.data() + used_;
    }
    void written(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    // A literal: its length is known here, so the copy is a few moves.
    template <std::size_t N>
    static char* literal(char* out, const char (&text)[N]) {
        std::memcpy(out, text, N - 1);
        return out + N - 1;
    }
    // A number, in kNumberRoom bytes.
    static char* number(char* out, int number) {
        return std::to_chars(out, out + kNumberRoom, number).ptr;
    }
    static constexpr std::size_t kNumberRoom = 16;
    // At most six bytes (\u00xx) for each one, and the quotation marks; sixteen more, which
    // string() may write beyond what it keeps.
    static constexpr std::size_t stringRoom(std::size_t size) { return size * 6 + 18; }
    // A JSON string, in stringRoom(text.size()) bytes. Bytes are read only from the text and
    // tested before they are written, in words the size of the text's last few, so no test
    // waits for bytes just stored.
    static char* string(char* out, std::string_view text) {
        // A code or a name, nearly always: four to sixteen bytes, tested and copied as two
        // words that may overlap, where the call is made.
        const std::size_t n = text.size();
        if (n >= 4 && n <= 16) {
            const char* in = text.data();
            if (n >= 8) {
                const auto head = load<std::uint64_t>(in);
                const auto tail = load<std::uint64_t>(in + n - 8);
                if (!anyToEscape(head) && !anyToEscape(tail)) {
                    *out = '"';
                    std::memcpy(out + 1, &head, 8);
                    std::memcpy(out + 1 + n - 8, &tail, 8);
                    out[n + 1] = '"';
                    return out + n + 2;
                }
            } else {
                const auto head = load<std::uint32_t>(in);
                const auto tail = load<std::uint32_t>(in + n - 4);
                if (!anyToEscape(std::uint64_t{head} << 32 | tail)) {
                    *out = '"';
                    std::memcpy(out + 1, &head, 4);
                    std::memcpy(out + 1 + n - 4, &tail, 4);
                    out[n + 1] = '"';
                    return out + n + 2;
                }
            }
        }
        return anyString(out, text);
    }

    void endLine() {
        room(1);
        buffer_[used_++] = '\n';
        if (used_ >= kFlushAt) {
            flush();
        }
    }

private:
    // string() of any text.
    [[gnu::noinline]] static char* anyString(char* out, std::string_view text) {
        *out++ = '"';
        const char* in = text.data();
        const char* const end = in + text.size();
        for (;;) {
#if defined(__SSE2__)
            // Sixteen bytes are copied, then tested: an escape is written over what was copied
            // from it on.
            while (end - in >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
                const unsigned escapes = escapes16(bytes);
                if (escapes == 0) {
                    in += 16;
                    out += 16;
                    continue;
                }
                const auto plain = static_cast<std::size_t>(std::countr_zero(escapes));
                out = escape(out + plain, in[plain]);
                in += plain + 1;
            }
#endif
            while (end - in >= 8) {
                const std::uint64_t bytes = load<std::uint64_t>(in);
                if (anyToEscape(bytes)) {
                    break;
                }
                std::memcpy(out, &bytes, 8);
                in += 8;
                out += 8;
            }
            const auto left = static_cast<std::size_t>(end - in);
            if (left == 0) {
                break;
            }
            // Four to seven bytes, the end of most codes and names: two words that may overlap.
            if (left >= 4 && left < 8) {
                const std::uint32_t head = load<std::uint32_t>(in);
                const std::uint32_t tail = load<std::uint32_t>(end - 4);
                if (!anyToEscape(std::uint64_t{head} << 32 | tail)) {
                    std::memcpy(out, &head, 4);
                    std::memcpy(out + left - 4, &tail, 4);
                    out += left;
                    break;
                }
            }
            // One byte, and on from the next.
            out = toEscape(*in) ? escape(out, *in) : (*out = *in, out + 1);
            ++in;
        }
        *out++ = '"';
        return out;
    }

    // Written a quarter megabyte at a time: fewer calls than 64 KB writes, into fewer and
    // larger pieces of the kernel's file cache, while the buffer still fits the core's own
    // cache, which 1 MB writes do not (both measured dearer).
    static constexpr std::size_t kFlushAt = 1 << 18;
    static constexpr std::size_t kRoom = 1 << 16;

    static bool toEscape(char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
    }
    template <class Word>
    static Word load(const char* at) {
        Word word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    // Whether any of the eight bytes needs an escape.
    static bool anyToEscape(std::uint64_t bytes) {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        const auto zeroByte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
        // A byte below 0x20 sets its high bit; no byte at or above it borrows.
        const std::uint64_t control = (bytes - 0x20 * ones) & ~bytes & highs;
        return (control | zeroByte(bytes ^ ('"' * ones)) | zeroByte(bytes ^ ('\\' * ones))) != 0;
    }
#if defined(__SSE2__)
    // One bit for each of the sixteen bytes that needs an escape.
    static unsigned escapes16(__m128i bytes) {
        // Bytes below 0x20 are those whose maximum with 0x1F is 0x1F.
        const __m128i control =
            _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
        const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
    }
#endif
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
            buffer_.grow(std::max(buffer_.size() * 2, used_ + bytes), used_);
        }
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, used_, stdout);
        used_ = 0;
    }

    Bytes buffer_;
    std::size_t used_ = 0;
};

// A fixed part of a line, such as the raw value of an enum with the member names around it,
// written in moves of its room's size rather than a copy of its length.
struct Part {
    static constexpr std::size_t kRoom = 48;
    std::array<char, kRoom> bytes{};
    std::size_t size = 0;

    char* write(char* out) const {
        std::memcpy(out, bytes.data(), kRoom);
        return out + size;
    }
};

// The part `before"raw"after` for each value of the enum up to `last`.
template <auto last>
auto parts(std::string_view before, std::string_view after) {
    std::array<Part, static_cast<std::size_t>(last) + 1> made;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const std::string text = std::string(before) + "\"" +
                                 std::string(toRaw(static_cast<decltype(last)>(i))) + "\"" +
                                 std::string(after);
        if (text.size() > Part::kRoom) {
            std::abort();
        }
        std::memcpy(made[i].bytes.data(), text.data(), text.size());
        made[i].size = text.size();
    }
    return made;
}

// One output line. A text that is not UTF-8 goes through nlohmann, whose writer replaces the
// ill-formed bytes.
void describe(Output& out, std::string_view text, bool wellFormed,
              const std::vector<StockHit>& hits) {
    if (!wellFormed) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const StockHit& hit : hits) {
            list.push_back({{"code", hit.entry->code},
                            {"market", toRaw(hit.entry->market)},
                            {"name", hit.entry->name},
                            {"matchKind", toRaw(hit.matchKind)},
                            {"position", hit.position}});
        }
        const nlohmann::ordered_json line = {{"text", text}, {"hits", std::move(list)}};
        out.put(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    char* line = out.claim(Output::stringRoom(text.size()) + 16);
    line = Output::literal(line, "{\"text\":");
    line = Output::string(line, text);
    line = Output::literal(line, ",\"hits\":[");
    out.written(line);
    // What stands between a hit's strings, by market and by match kind.
    static const auto markets = parts<QuoteMarket::us>(",\"market\":", ",\"name\":");
    static const auto matchKinds = parts<MatchKind::pinyin>(",\"matchKind\":", ",\"position\":");
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const StockHit& hit = hits[i];
        // The literals, parts and number of a hit, and its two strings.
        constexpr std::size_t kFixed = 16 + 2 * Part::kRoom + Output::kNumberRoom;
        char* o = out.claim(kFixed + Output::stringRoom(hit.entry->code.size()) +
                            Output::stringRoom(hit.entry->name.size()));
        if (i > 0) {
            *o++ = ',';
        }
        o = Output::literal(o, "{\"code\":");
        o = Output::string(o, hit.entry->code);
        o = markets[static_cast<std::size_t>(hit.entry->market)].write(o);
        o = Output::string(o, hit.entry->name);
        o = matchKinds[static_cast<std::size_t>(hit.matchKind)].write(o);
        o = Output::number(o, hit.position);
        *o++ = '}';
        out.written(o);
    }
    char* end = out.claim(2);
    out.written(Output::literal(end, "]}"));
}

} // namespace

// Calls each(line) for every line of the file, without its line feed, as std::getline reads
// them, in large reads. False when reading fails.
template <class Each>
bool forEachLine(std::FILE* in, Each each) {
    Bytes buffer(1 << 20);
    std::size_t kept = 0; // the start of a line, carried over from the last read
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, in);
        const std::size_t total = kept + got;
        std::size_t start = 0;
        while (const void* end = std::memchr(buffer.data() + start, '\n', total - start)) {
            const auto stop =
                static_cast<std::size_t>(static_cast<const char*>(end) - buffer.data());
            each(std::string_view(buffer.data() + start, stop - start));
            start = stop + 1;
        }
        if (got == 0) {
            if (start < total) {
                each(std::string_view(buffer.data() + start, total - start));
            }
            return std::ferror(in) == 0;
        }
        kept = total - start;
        std::memmove(buffer.data(), buffer.data() + start, kept);
        if (kept == buffer.size()) {
            buffer.grow(buffer.size() * 2, kept);
        }
    }
}

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: recognition_harness [FILE]\n";
        return 2;
    }
    std::FILE* in = argc == 2 ? std::fopen(argv[1], "rb") : stdin;
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }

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
    // Each line is read into UTF-16 once, as the service would convert it; one that is not
    // UTF-8 goes to the service as it is, to be converted with replacements.
    std::u16string wide;
    const bool read = forEachLine(in, [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Never shrunk, so that a longer line does not clear what it overwrites anyway.
        if (wide.size() < line.size() + Utf8Text::kUtf16Slack) {
            wide.resize(line.size() + Utf8Text::kUtf16Slack);
        }
        const std::optional<std::size_t> units = Utf8Text::toUtf16(line, wide.data());
        const bool wellFormed = units.has_value();
        const std::u16string_view decoded(wide.data(), units.value_or(0));
        describe(out, line, wellFormed,
                 wellFormed ? service.recognize(decoded, options)
                            : service.recognize(line, options));
        out.endLine();
    });
    if (!read) {
        std::cerr << "cannot read " << (argc == 2 ? argv[1] : "standard input") << "\n";
        return 1;
    }
    return 0;
}
