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

#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

using namespace nerevo;

namespace {

// A JSON string as nlohmann's writer gives it for well-formed UTF-8 (short escapes where JSON
// has them, \u00xx for other control characters, everything else as it is), written without
// building a JSON value per line. Not the diagnostics bundle's writer: the output must stay the
// same, byte for byte, as that of earlier builds of the harness, to be compared with it.
void appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    const auto plain = [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Runs that need no escape are copied whole.
        std::size_t end = i;
        while (end < text.size() && plain(text[end])) {
            ++end;
        }
        out.append(text.substr(i, end - i));
        if (end == text.size()) {
            break;
        }
        i = end;
        const char c = text[i];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// One output line. A text that is not UTF-8 goes through nlohmann, whose writer replaces the
// ill-formed bytes.
std::string describe(const std::string& text, const std::vector<StockHit>& hits) {
    if (!Utf8Text::isValid(text)) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const StockHit& hit : hits) {
            list.push_back({{"code", hit.entry.code},
                            {"market", toRaw(hit.entry.market)},
                            {"name", hit.entry.name},
                            {"matchKind", toRaw(hit.matchKind)},
                            {"position", hit.position}});
        }
        const nlohmann::ordered_json out = {{"text", text}, {"hits", std::move(list)}};
        return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::string out = "{\"text\":";
    appendString(out, text);
    out += ",\"hits\":[";
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const StockHit& hit = hits[i];
        out += i == 0 ? "{\"code\":" : ",{\"code\":";
        appendString(out, hit.entry.code);
        out += ",\"market\":";
        appendString(out, toRaw(hit.entry.market));
        out += ",\"name\":";
        appendString(out, hit.entry.name);
        out += ",\"matchKind\":";
        appendString(out, toRaw(hit.matchKind));
        out += ",\"position\":" + std::to_string(hit.position) + "}";
    }
    out += "]}";
    return out;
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
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out += describe(line, service.recognize(line, options));
        out += '\n';
        if (out.size() >= 1 << 16) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
