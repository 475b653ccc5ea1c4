#include "platform/linux/tesseract/TesseractRecognizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace nerevo::platform::tesseract {

namespace {

// Encoded images larger than this many pixels are not decoded (a quarter gigabyte at 32 bits).
constexpr double kMaxEncodedPixels = 64.0 * 1024 * 1024;

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// One engine per thread: a TessBaseAPI must not be used by two threads at once, and loading
// its language data takes far longer than most recognitions.
struct Engine {
    std::string key;
    ::tesseract::TessBaseAPI api;
};

Engine* engineFor(const std::filesystem::path& folder, const std::string& languages,
                  bool correction) {
    thread_local std::unique_ptr<Engine> engine;
    const std::string key = folder.string() + '\n' + languages + (correction ? "\n1" : "\n0");
    if (engine && engine->key == key) {
        return engine.get();
    }
    engine = std::make_unique<Engine>();
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (!correction) {
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
        values.insert(values.end(), {"0", "0"});
    }
    if (engine->api.Init(folder.c_str(), languages.c_str(), ::tesseract::OEM_LSTM_ONLY, nullptr, 0,
                         &names, &values, false) != 0) {
        engine.reset();
        return nullptr;
    }
    engine->key = key;
    engine->api.SetPageSegMode(::tesseract::PSM_AUTO);
    return engine.get();
}

bool cancelled(void* request, int /*words*/) {
    return static_cast<const TextRecognitionRequest*>(request)->isCancelled();
}

// A copy for the engine, transparent pixels laid over white.
PixPtr toPix(const Image& image) {
    PixPtr pix(pixCreate(image.width, image.height, 32));
    if (!pix) {
        return nullptr;
    }
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < image.height; ++y) {
        l_uint32* line = data + std::size_t(y) * wpl;
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            const unsigned a = p[3];
            auto over = [a](unsigned c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            line[x] = (over(p[0]) << 24) | (over(p[1]) << 16) | (over(p[2]) << 8) | 0xFF;
        }
    }
    pixSetResolution(pix.get(), 96, 96);
    return pix;
}

PixPtr decode(std::string_view encoded) {
    // Leptonica reports every file it cannot read on standard error; a failure is a value here.
    static const bool quiet = (setMsgSeverity(L_SEVERITY_NONE), true);
    (void)quiet;
    const auto* bytes = reinterpret_cast<const l_uint8*>(encoded.data());
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, colormap = 0;
    if (encoded.empty() ||
        pixReadHeaderMem(bytes, encoded.size(), &format, &w, &h, &bps, &spp, &colormap) != 0 ||
        w < 1 || h < 1 || double(w) * double(h) > kMaxEncodedPixels) {
        return nullptr;
    }
    PixPtr pix(pixReadMem(bytes, encoded.size()));
    if (!pix || pixGetWidth(pix.get()) != w || pixGetHeight(pix.get()) != h) {
        return nullptr;
    }
    if (pixGetColormap(pix.get())) {
        pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
    }
    if (pix && pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
        pix.reset(pixAlphaBlendUniform(pix.get(), 0xFFFFFF00));
    }
    if (pix && pixGetXRes(pix.get()) <= 0) {
        pixSetResolution(pix.get(), 96, 96);
    }
    return pix;
}

class TesseractRecognizer final : public TextRecognizer {
public:
    explicit TesseractRecognizer(std::filesystem::path folder)
        : folder_(std::move(folder)) {}

    std::optional<std::vector<TextObservation>>
    perform(const Image& image, const TextRecognitionRequest& request) override {
        if (request.isCancelled() || image.empty() ||
            image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4) {
            return std::nullopt;
        }
        PixPtr pix = toPix(image);
        return pix ? run(pix.get(), request) : std::nullopt;
    }

    std::optional<std::vector<TextObservation>>
    performOnEncoded(std::string_view encoded, const TextRecognitionRequest& request) override {
        if (request.isCancelled()) {
            return std::nullopt;
        }
        PixPtr pix = decode(encoded);
        return pix ? run(pix.get(), request) : std::nullopt;
    }

private:
    std::optional<std::string> languagesOf(const TextRecognitionRequest& request) const {
        std::string joined;
        std::vector<std::string> seen;
        for (const std::string& code : request.recognitionLanguages) {
            const auto name = dataNameOf(code);
            std::error_code ec;
            if (!name || std::find(seen.begin(), seen.end(), *name) != seen.end() ||
                !std::filesystem::is_regular_file(folder_ / (*name + ".traineddata"), ec)) {
                continue;
            }
            seen.push_back(*name);
            joined += (joined.empty() ? "" : "+") + *name;
        }
        return joined.empty() ? std::nullopt : std::optional(joined);
    }

    std::optional<std::vector<TextObservation>> run(Pix* pix,
                                                    const TextRecognitionRequest& request) {
        const auto languages = languagesOf(request);
        if (!languages) {
            return std::nullopt;
        }
        Engine* engine = engineFor(folder_, *languages, request.usesLanguageCorrection);
        if (!engine) {
            return std::nullopt;
        }
        ::tesseract::TessBaseAPI& api = engine->api;
        api.SetImage(pix);
        ::tesseract::ETEXT_DESC monitor;
        monitor.cancel = &cancelled;
        monitor.cancel_this = const_cast<TextRecognitionRequest*>(&request);
        if (api.Recognize(&monitor) != 0 || request.isCancelled()) {
            api.Clear();
            return std::nullopt;
        }
        const double width = pixGetWidth(pix);
        const double height = pixGetHeight(pix);
        std::vector<TextObservation> lines;
        std::unique_ptr<::tesseract::ResultIterator> it(api.GetIterator());
        constexpr auto level = ::tesseract::RIL_TEXTLINE;
        if (it && !it->Empty(level)) {
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(level, &left, &top, &right, &bottom)) {
                    continue;
                }
                TextObservation line;
                line.boundingBox = {left / width, (height - bottom) / height,
                                    (right - left) / width, (bottom - top) / height};
                if (std::unique_ptr<char[]> text{it->GetUTF8Text(level)}) {
                    line.topCandidate = TextCandidate{
                        text.get(), std::clamp(it->Confidence(level) / 100.0, 0.0, 1.0)};
                }
                lines.push_back(std::move(line));
            } while (it->Next(level));
        }
        it.reset();
        api.Clear();
        return lines;
    }

    std::filesystem::path folder_;
};

} // namespace

std::filesystem::path installedDataFolder() {
    // Debian keeps the data under the engine's major version.
    constexpr std::array<const char*, 3> folders{"/usr/share/tesseract-ocr/5/tessdata",
                                                 "/usr/share/tesseract-ocr/4.00/tessdata",
                                                 "/usr/share/tessdata"};
    for (const char* folder : folders) {
        std::error_code ec;
        if (std::filesystem::is_directory(folder, ec)) {
            return folder;
        }
    }
    return {};
}

std::optional<std::string> dataNameOf(std::string_view code) {
    if (code == "zh-Hans" || code == "zh-CN" || code == "zh-SG") {
        return "chi_sim";
    }
    if (code == "zh-Hant" || code == "zh-TW" || code == "zh-HK") {
        return "chi_tra";
    }
    if (code == "en" || code.starts_with("en-")) {
        return "eng";
    }
    return std::nullopt;
}

std::unique_ptr<TextRecognizer> createTextRecognizer(std::filesystem::path dataFolder) {
    return std::make_unique<TesseractRecognizer>(std::move(dataFolder));
}

} // namespace nerevo::platform::tesseract
