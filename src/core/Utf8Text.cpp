#include "core/Utf8Text.h"

#include "core/WideVectors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#if defined(NEREVO_WIDE_VECTORS)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nerevo::Utf8Text {

namespace {

bool isBlank(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// decode into UTF-16.
std::optional<std::size_t> decodeToUtf16(std::string_view bytes, char16_t* out) {
    char16_t* next = out;
    const bool wellFormed = decode(bytes, [&](char32_t c) {
        if (c <= 0xFFFF) {
            *next++ = static_cast<char16_t>(c);
        } else {
            *next++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
            *next++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    });
    return wellFormed ? std::optional(static_cast<std::size_t>(next - out)) : std::nullopt;
}

#if defined(__SSE2__)

constexpr std::size_t kBlock = 64;

// std::popcount, which is a library call without the instruction in the target.
std::size_t bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<std::size_t>((x * 0x0101010101010101) >> 56);
}

// The characters that begin in the first `valid` of the 64 bytes at `s` (readable up to 4 bytes
// past them), when all of them are ASCII or well-formed three-byte forms: written to `out`
// (with room for 3 units more), their count in `units` and the bytes of the last one past the
// block in `overhang`. False for anything else, to be read by decode.
bool decodeBlock(const unsigned char* s, std::size_t valid, char16_t* out, std::size_t& units,
                 std::size_t& overhang) {
    // What each byte would begin, as ASCII or as a three-byte form, sixteen at a time, and
    // whether the bytes are of those forms only.
    alignas(16) char16_t begun[kBlock];
    std::uint64_t lead = 0;  // E0 to EF
    std::uint64_t trail = 0; // 80 to BF
    // Neither ASCII, nor those; or E0 before 80-9F (overlong), ED before A0-BF (surrogate).
    std::uint64_t wrong = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i six = _mm_set1_epi8(0x3F);
    for (std::size_t k = 0; k < kBlock; k += 16) {
        const auto load = [&](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + at));
        };
        const auto bits = [&](__m128i mask) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask))) << k;
        };
        const auto is = [](__m128i x, int mask, int value) {
            return _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(mask))),
                                  _mm_set1_epi8(static_cast<char>(value)));
        };
        const auto equals = [](__m128i x, int value) {
            return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(value)));
        };
        const __m128i first = load(0);
        const __m128i after = load(1);
        const __m128i leads = is(first, 0xF0, 0xE0);
        const __m128i trails = is(first, 0xC0, 0x80);
        const __m128i below = is(after, 0xE0, 0x80); // a trail byte below A0
        lead |= bits(leads);
        trail |= bits(trails);
        wrong |= bits(_mm_or_si128(_mm_andnot_si128(_mm_or_si128(leads, trails), first),
                                   _mm_or_si128(_mm_and_si128(equals(first, 0xE0), below),
                                                _mm_andnot_si128(below, equals(first, 0xED)))));
        const __m128i second = _mm_and_si128(after, six);
        const __m128i third = _mm_and_si128(load(2), six);
        // The lead's low four bits are all a 16-bit shift by 12 keeps.
        const auto half = [&](__m128i b0, __m128i b1, __m128i b2) {
            const __m128i three =
                _mm_or_si128(_mm_or_si128(_mm_slli_epi16(b0, 12), _mm_slli_epi16(b1, 6)), b2);
            const __m128i ascii = _mm_cmplt_epi16(b0, _mm_set1_epi16(0x80));
            return _mm_or_si128(_mm_and_si128(ascii, b0), _mm_andnot_si128(ascii, three));
        };
        _mm_store_si128(reinterpret_cast<__m128i*>(begun + k),
                        half(_mm_unpacklo_epi8(first, zero), _mm_unpacklo_epi8(second, zero),
                             _mm_unpacklo_epi8(third, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(begun + k + 8),
                        half(_mm_unpackhi_epi8(first, zero), _mm_unpackhi_epi8(second, zero),
                             _mm_unpackhi_epi8(third, zero)));
    }
    // A form that begins in the last two bytes ends past the block.
    overhang = static_cast<std::size_t>(lead >> 62);
    const bool trailsPast = overhang == 0 || ((s[kBlock] & 0xC0) == 0x80 &&
                                              (overhang == 1 || (s[kBlock + 1] & 0xC0) == 0x80));
    if (wrong != 0 || trail != ((lead << 1) | (lead << 2)) || !trailsPast) {
        return false;
    }
    // The characters are picked out where they begin, four a step with no test of what they
    // are. What is written past the last one is overwritten next or left out by the count.
    std::uint64_t starts = ~trail & (valid < kBlock ? (std::uint64_t{1} << valid) - 1 : ~0ull);
    units = bitCount(starts);
    const auto one = [&](char16_t* to) {
        *to = begun[std::countr_zero(starts) & (kBlock - 1)];
        starts &= starts - 1;
    };
    char16_t* at = out;
    while (starts != 0) {
        one(at);
        one(at + 1);
        one(at + 2);
        one(at + 3);
        at += 4;
    }
    return true;
}

#if defined(NEREVO_WIDE_VECTORS)

// decodeBlock in one step over the 64 bytes: the characters are picked out where they begin by
// one compression of the units, not one store each. Where 64 units may be written at `out`
// (roomy), each half's 32 are, as a masked store costs several times a whole one. No lambdas:
// they would not take the target.
NEREVO_WIDE_TARGET bool decodeBlockWide(const unsigned char* s, std::size_t valid, char16_t* out,
                                        bool roomy, std::size_t& units, std::size_t& overhang) {
    const __m512i first = _mm512_loadu_si512(s);
    const __m512i after = _mm512_loadu_si512(s + 1);
    const std::uint64_t lead =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(first, _mm512_set1_epi8(static_cast<char>(0xF0))),
                               _mm512_set1_epi8(static_cast<char>(0xE0)));
    const std::uint64_t trail =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(first, _mm512_set1_epi8(static_cast<char>(0xC0))),
                               _mm512_set1_epi8(static_cast<char>(0x80)));
    const std::uint64_t below =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(after, _mm512_set1_epi8(static_cast<char>(0xE0))),
                               _mm512_set1_epi8(static_cast<char>(0x80)));
    const std::uint64_t ascii = ~_mm512_movepi8_mask(first);
    const std::uint64_t e0 =
        _mm512_cmpeq_epi8_mask(first, _mm512_set1_epi8(static_cast<char>(0xE0)));
    const std::uint64_t ed =
        _mm512_cmpeq_epi8_mask(first, _mm512_set1_epi8(static_cast<char>(0xED)));
    const std::uint64_t wrong = ~(ascii | lead | trail) | (e0 & below) | (ed & ~below);
    overhang = static_cast<std::size_t>(lead >> 62);
    const bool trailsPast = overhang == 0 || ((s[kBlock] & 0xC0) == 0x80 &&
                                              (overhang == 1 || (s[kBlock + 1] & 0xC0) == 0x80));
    if (wrong != 0 || trail != ((lead << 1) | (lead << 2)) || !trailsPast) {
        return false;
    }
    const std::uint64_t starts =
        ~trail & (valid < kBlock ? (std::uint64_t{1} << valid) - 1 : ~0ull);
    // Each half's bytes widened to units, from where a form's first, second and third byte
    // would be.
    const __m512i six = _mm512_set1_epi16(0x3F);
    char16_t* at = out;
    for (std::size_t half = 0; half < kBlock; half += 32) {
        const auto* bytes = reinterpret_cast<const __m256i*>(s + half);
        const __m512i b0 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(bytes));
        const __m512i b1 = _mm512_and_si512(_mm512_cvtepu8_epi16(_mm256_loadu_si256(
                                                reinterpret_cast<const __m256i*>(s + half + 1))),
                                            six);
        const __m512i b2 = _mm512_and_si512(_mm512_cvtepu8_epi16(_mm256_loadu_si256(
                                                reinterpret_cast<const __m256i*>(s + half + 2))),
                                            six);
        // The lead's low four bits are all a 16-bit shift by 12 keeps.
        const __m512i three = _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi16(b0, 12), _mm512_slli_epi16(b1, 6)), b2);
        const auto shift = static_cast<unsigned>(half);
        const __m512i begun =
            _mm512_mask_blend_epi16(static_cast<__mmask32>(ascii >> shift), three, b0);
        const auto begins = static_cast<__mmask32>(starts >> shift);
        const auto count = static_cast<unsigned>(__builtin_popcount(begins));
        const __m512i picked = _mm512_maskz_compress_epi16(begins, begun);
        if (roomy) {
            _mm512_storeu_si512(at, picked);
        } else {
            _mm512_mask_storeu_epi16(at, static_cast<__mmask32>((std::uint64_t{1} << count) - 1),
                                     picked);
        }
        at += count;
    }
    units = static_cast<std::size_t>(at - out);
    return true;
}

#endif

#endif

} // namespace

std::optional<std::size_t> toUtf16(std::string_view bytes, char16_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    std::size_t written = 0;
#if defined(__SSE2__)
    // The last bytes are read from a copy filled out with NULs: a form cut off by the end
    // meets a NUL where its trail byte should be.
    unsigned char last[kBlock + 16];
#if defined(NEREVO_WIDE_VECTORS)
    const bool wide = WideVectors::enabled();
#endif
    while (i < n) {
        const unsigned char* at = s + i;
        const std::size_t count = n - i;
        if (count < kBlock + 4) {
            std::memset(last, 0, sizeof last);
            std::memcpy(last, at, count);
            at = last;
        }
        const std::size_t valid = std::min(count, kBlock);
        std::size_t units = 0;
        std::size_t overhang = 0;
#if defined(NEREVO_WIDE_VECTORS)
        // Before the last bytes, the units written so far are no more than the bytes read, and
        // 68 bytes are left: there is room for 64 units.
        const bool read =
            wide ? decodeBlockWide(at, valid, out + written, at != last, units, overhang)
                 : decodeBlock(at, valid, out + written, units, overhang);
#else
        const bool read = decodeBlock(at, valid, out + written, units, overhang);
#endif
        if (!read) {
            break;
        }
        written += units;
        i += valid + overhang;
    }
#endif
    const std::optional<std::size_t> rest = decodeToUtf16(bytes.substr(i), out + written);
    return rest ? std::optional(written + *rest) : std::nullopt;
}

bool isValid(std::string_view bytes) {
    return decode(bytes, [](char32_t) {});
}

std::string_view trimBlanks(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !isBlank(c)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !isBlank(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isBlank(std::string_view text) {
    return trimBlanks(text).empty();
}

std::string trimWhiteSpace(std::string_view text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::int32_t start = 0;
    std::int32_t end = u.length();
    while (start < end && u_isUWhiteSpace(u.char32At(start))) {
        start = u.moveIndex32(start, 1);
    }
    while (end > start) {
        const std::int32_t previous = u.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(u.char32At(previous))) {
            break;
        }
        end = previous;
    }
    std::string out;
    icu::UnicodeString(u, start, end - start).toUTF8String(out);
    return out;
}

std::string withoutWhiteSpace(std::string_view text) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        if (const UChar32 c = u.char32At(i); !u_isUWhiteSpace(c)) {
            kept.append(c);
        }
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) {
        u.toUTF8String(out);
        return out;
    }
    characters->setText(u);
    std::int32_t end = characters->first();
    for (std::size_t n = 0; n < count; ++n) {
        const std::int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE) {
            break;
        }
        end = next;
    }
    icu::UnicodeString(u, 0, end).toUTF8String(out);
    return out;
}

std::string singleLine(std::string_view text, std::size_t maxCodePoints, bool keepEnd) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    const auto total = static_cast<std::size_t>(u.countChar32());
    const std::size_t skip = keepEnd && total > maxCodePoints ? total - maxCodePoints : 0;
    icu::UnicodeString kept;
    std::size_t index = 0;
    for (std::int32_t i = 0; i < u.length() && index < skip + maxCodePoints;
         i = u.moveIndex32(i, 1), ++index) {
        if (index < skip) {
            continue;
        }
        const UChar32 c = u.char32At(i);
        if (c == '\n' || c == '\r' || c == '\t' || c == 0x2028 || c == 0x2029) {
            kept.append(static_cast<UChar>(0x20));
        } else if (u_charType(c) == U_CONTROL_CHAR) {
            kept.append(static_cast<UChar>(0xFFFD));
        } else {
            kept.append(c);
        }
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

} // namespace nerevo::Utf8Text
