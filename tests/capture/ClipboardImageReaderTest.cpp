#include "capture/ClipboardImageReader.h"

#include "capture/ClipboardImageDeduplicator.h"
#include "platform/Base64.h"
#include "platform/fake/FakeClipboard.h"
#include "support/Tools.h"

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace nerevo;
using platform::fake::FakeImageDecoder;
using platform::fake::FakePasteboard;
namespace fs = std::filesystem;

namespace {

using Reader = ClipboardImageReader;

struct ReaderTest : ::testing::Test {
    platform::fake::TemporaryDirectory folder;
    FakePasteboard pasteboard;
    FakeImageDecoder decoder;

    void offer(std::vector<std::pair<std::string, std::string>> data) {
        pasteboard.copy({FakePasteboard::item(std::move(data))});
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string uriList(std::initializer_list<fs::path> paths) {
        std::string list = "# copied\r\n";
        for (const auto& p : paths) {
            list += "file://" + p.string() + "\r\n";
        }
        return list;
    }
    // The image's filler byte, which tells the fixtures apart.
    static char filler(const ClipboardImage& image) {
        return image && !image->rgba.empty() ? char(image->rgba[0]) : '\0';
    }
};

} // namespace

TEST_F(ReaderTest, ImageDataIsDecodedWithinItsLimitsInTheTablesOrder) {
    offer({{"public.png", FakeImageDecoder::image(5000, 3000)}});
    auto image = Reader::readImage(pasteboard, decoder);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4096);
    EXPECT_EQ(image->height, 2458);
    EXPECT_EQ(image->bytesPerRow(), 4096u * 4);

    // 72 Mi pixels: refused from the header alone.
    FakeImageDecoder counting;
    offer({{"public.png", FakeImageDecoder::image(9000, 8000)}});
    EXPECT_FALSE(Reader::readImage(pasteboard, counting));
    EXPECT_EQ(counting.decodes(), 0);

    // Exactly the byte limit is decoded, one byte more is not read into the decoder.
    offer({{"public.png", FakeImageDecoder::image(10, 10, Reader::maxDataBytes)}});
    EXPECT_TRUE(Reader::readImage(pasteboard, counting));
    offer({{"public.png", FakeImageDecoder::image(10, 10, Reader::maxDataBytes + 1)}});
    EXPECT_FALSE(Reader::readImage(pasteboard, counting));
    EXPECT_EQ(counting.decodes(), 1);

    // PNG before TIFF whatever the owner's order; undecodable data goes on to the next type.
    offer({{"public.tiff", FakeImageDecoder::image(4, 4, 0, 't')},
           {"public.png", FakeImageDecoder::image(4, 4, 0, 'p')}});
    EXPECT_EQ(filler(Reader::readImage(pasteboard, decoder)), 'p');
    offer({{"public.png", "not an image"}, {"public.jpeg", FakeImageDecoder::image(4, 4, 0, 'j')}});
    EXPECT_EQ(filler(Reader::readImage(pasteboard, decoder)), 'j');

    EXPECT_TRUE(Reader::hasImageType(pasteboard));
    EXPECT_FALSE(Reader::hasTextType(pasteboard));
    offer({{"public.pdf", "%PDF"}});
    EXPECT_FALSE(Reader::hasImageType(pasteboard));
}

TEST_F(ReaderTest, FilesAreOpenedOnceAsRegularFilesWithinTheLimit) {
    const fs::path jpg = file("Photo.JPG", FakeImageDecoder::image(8, 8, 0, 'j'));
    const fs::path pdf = file("paper.pdf", FakeImageDecoder::image(8, 8, 0, 'd'));
    const fs::path big = folder.path() / "big.png";
    std::ofstream(big).close();
    fs::resize_file(big, 40 * 1024 * 1024);
    const fs::path fifo = folder.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = folder.path() / "link.png";
    fs::create_symlink(jpg, link);

    EXPECT_TRUE(Reader::hasImageExtension(jpg));
    EXPECT_FALSE(Reader::hasImageExtension(pdf));
    EXPECT_FALSE(Reader::hasImageExtension(folder.path() / "png"));

    offer({{"public.file-url", uriList({pdf, jpg})}});
    EXPECT_EQ(filler(Reader::readImage(pasteboard, decoder)), 'j');
    offer({{"public.file-url", uriList({pdf})}});
    EXPECT_FALSE(Reader::readImage(pasteboard, decoder));

    // A link, a pipe and a file over the limit are refused at once, nothing decoded.
    FakeImageDecoder counting;
    for (const fs::path& refused : {link, fifo, big}) {
        SCOPED_TRACE(refused.filename().string());
        const auto start = std::chrono::steady_clock::now();
        offer({{"public.file-url", uriList({refused})}});
        EXPECT_FALSE(Reader::readImage(pasteboard, counting));
        EXPECT_FALSE(Reader::imageFromFile(counting, refused));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    EXPECT_EQ(counting.decodes(), 0);
}

TEST_F(ReaderTest, APathCopiedAsTextNamesTheImage) {
    const fs::path png = file("shot.png", FakeImageDecoder::image(8, 8, 0, 's'));
    const struct {
        std::string text;
        char expected;
    } cases[] = {
        {"  " + png.string() + "\n", 's'},
        {"FILE://" + png.string(), 's'},
        {"file://localhost" + png.string(), 's'},
        {(folder.path() / "missing.png").string(), '\0'},
        {"shot.png", '\0'},
        {"file://elsewhere" + png.string(), '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        offer({{"public.utf8-plain-text", c.text}});
        EXPECT_EQ(filler(Reader::readImage(pasteboard, decoder)), c.expected);
    }
    // The first image file named is final: a link there is not passed over for the HTML.
    const fs::path link = folder.path() / "link.png";
    fs::create_symlink(png, link);
    const std::string inline_ = "<img src=\"data:image/png;base64," +
                                platform::encodeBase64(FakeImageDecoder::image(2, 2)) + "\">";
    offer({{"public.utf8-plain-text", link.string()}, {"public.html", inline_}});
    EXPECT_FALSE(Reader::readImage(pasteboard, decoder));
}

TEST_F(ReaderTest, HtmlGivesInlineImagesAndOnlyLocalFilesTheUserCopied) {
    const fs::path png = file("local.png", FakeImageDecoder::image(6, 6, 0, 'l'));
    std::string base64 = platform::encodeBase64(FakeImageDecoder::image(3, 3, 0, 'b'));
    for (std::size_t at = 8; at < base64.size(); at += 9) {
        base64.insert(at, at % 2 ? "\r\n" : "\n ");
    }
    const std::string local = "<p><IMG alt=\"x\" SRC='file://" + png.string() + "'></p>";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> data;
        char expected;
    } cases[] = {
        {"inline with line breaks",
         {{"public.html", "<div><img src=\"DATA:image/png;BASE64," + base64 + "\"/></div>"}},
         'b'},
        {"web image", {{"public.html", "<img src=\"https://example.com/a.png\">"}}, '\0'},
        {"local file also copied",
         {{"public.html", local}, {"public.file-url", uriList({png})}},
         'l'},
        {"local file named by the page alone", {{"public.html", local}}, '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.data);
        EXPECT_EQ(filler(Reader::readImage(pasteboard, decoder)), c.expected);
    }

    // The payload's size is known before it is decoded.
    FakeImageDecoder counting;
    offer({{"public.html",
            "<img src=\"data:image/png;base64," +
                platform::encodeBase64(FakeImageDecoder::image(2, 2, Reader::maxDataBytes + 3)) +
                "\">"}});
    EXPECT_FALSE(Reader::readImage(pasteboard, counting));
    EXPECT_EQ(counting.decodes(), 0);
}

TEST(ClipboardImageReader, ImageTagSourceAndInlinePayloadMatchLikeTheirPatterns) {
    const std::pair<const char*, std::optional<std::string>> tags[] = {
        {"<img src=\"a.png\">", "a.png"},
        {"<IMG class=x SRC='b.png' >", "b.png"},
        {"<img data-src=\"lazy.png\" src=\"real.png\">", "real.png"},
        {"<img src=\"first.png\"><img src=\"second.png\">", "first.png"},
        {"<imgsrc=\"no-gap.png\">", std::nullopt},
        {"<img src=\"\"> <img src=\"next.png\">", "next.png"},
        {"<img alt=\"a>b\" src=\"x.png\">", std::nullopt},
        {"<p>no image</p>", std::nullopt},
    };
    for (const auto& [html, source] : tags) {
        EXPECT_EQ(Reader::imageTagSource(html), source) << html;
    }
    const std::pair<const char*, std::optional<std::string>> payloads[] = {
        {"x data:image/png;base64,QUJD\n REU= \"", "QUJD\n REU= "},
        {"data:image/;base64,QUJD data:image/svg+xml;base64,WFla", "WFla"},
        {"data:image/png;base64,", std::nullopt},
        {"data:text/plain;base64,QUJD", std::nullopt},
    };
    for (const auto& [html, payload] : payloads) {
        const auto found = Reader::inlineImagePayload(html);
        EXPECT_EQ(found ? std::optional(std::string(*found)) : std::nullopt, payload) << html;
    }
}

TEST_F(ReaderTest, TextIsTheFirstTextTypeThatIsNotBlank) {
    offer({{"public.utf8-plain-text", " \n\u3000"}, {"public.plain-text", "  600519 \n"}});
    EXPECT_EQ(Reader::readText(pasteboard), "  600519 \n");
    EXPECT_TRUE(Reader::hasTextType(pasteboard));
    offer({{"public.utf8-plain-text", "\t"}});
    EXPECT_FALSE(Reader::readText(pasteboard));
    pasteboard.setSilent(true);
    EXPECT_FALSE(Reader::readText(pasteboard));
    EXPECT_FALSE(Reader::hasImageType(pasteboard));
}

TEST_F(ReaderTest, FingerprintsAreSha256OfTheirHeaderAndTheFirstMebibyte) {
    auto sha256sum = [&](const std::string& bytes) {
        const fs::path path = file("hashed", bytes);
        const test::ToolRun run = test::runTool({"sha256sum", path.string()});
        EXPECT_EQ(run.status, 0) << run.output;
        return run.output.substr(0, 64);
    };
    const std::string png = FakeImageDecoder::image(4, 4, 0, 'p');
    // TIFF offered first, PNG hashed: the table's order.
    offer({{"public.tiff", FakeImageDecoder::image(4, 4, 0, 't')}, {"public.png", png}});
    EXPECT_EQ(Reader::pasteboardImageHash(pasteboard),
              sha256sum(std::to_string(png.size()) + "|" + png));

    platform::Image image(2, 2);
    image.rgba.assign(16, 7);
    EXPECT_EQ(Reader::imageHash(image), sha256sum("2x2x32|16|" + std::string(16, '\7')));
    EXPECT_FALSE(Reader::imageHash(platform::Image{}));

    // Beyond the first MiB only the byte count counts.
    const std::string head(Reader::hashedBytes, 'h');
    offer({{"public.png", head + "a"}});
    const auto one = Reader::pasteboardImageHash(pasteboard);
    offer({{"public.png", head + "b"}});
    EXPECT_EQ(Reader::pasteboardImageHash(pasteboard), one);
    offer({{"public.png", head + "bb"}});
    EXPECT_NE(Reader::pasteboardImageHash(pasteboard), one);
    offer({{"public.utf8-plain-text", "no image"}});
    EXPECT_FALSE(Reader::pasteboardImageHash(pasteboard));
}

TEST(ClipboardImageDeduplicator, KeepsTheLastEightFirstInFirstOut) {
    ClipboardImageDeduplicator& shared = ClipboardImageDeduplicator::shared();
    for (int i = 0; i < 9; ++i) {
        shared.remember("fingerprint-" + std::to_string(i));
    }
    EXPECT_FALSE(shared.contains("fingerprint-0"));
    EXPECT_TRUE(shared.contains("fingerprint-1"));
    EXPECT_TRUE(shared.contains("fingerprint-8"));
    shared.remember("");
    EXPECT_FALSE(shared.contains(""));

    // Remembering a known one again does not make it young.
    ClipboardImageDeduplicator two(2);
    two.remember("a");
    two.remember("b");
    two.remember("a");
    two.remember("c");
    EXPECT_FALSE(two.contains("a"));
    EXPECT_TRUE(two.contains("b"));
    ClipboardImageDeduplicator none(0);
    none.remember("x");
    EXPECT_TRUE(none.contains("x"));
    none.remember("y");
    EXPECT_FALSE(none.contains("x"));
}
