#include "textfile/CodePage.h"

#include "textfile/MixedUtf8.h"
#include "textfile/Simd.h"
#include "textfile/SimdHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace textfile {
namespace {

bool isAscii(std::string_view text) {
    unsigned char acc = 0;
    for (char c : text)
        acc |= static_cast<unsigned char>(c);
    return acc < 0x80;
}

// Decodes one character at utf8[i], advancing i. Malformed input yields U+FFFD for one byte.
char32_t nextCodePoint(std::string_view utf8, size_t& i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > utf8.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t ch = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto cont = static_cast<unsigned char>(utf8[i + k]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        ch = (ch << 6) | (cont & 0x3F);
    }
    i += length;
    return ch;
}

// Every character the code page holds lies below U+2200: one table, made at compile time,
// gives its byte, or '?' for the characters it lacks.
constexpr char32_t kTableEnd = 0x2200;

struct CodePageBytes {
    unsigned char byte[kTableEnd];
};

constexpr CodePageBytes buildCodePageBytes() {
    CodePageBytes table{};
    for (char32_t ch = 0; ch < kTableEnd; ++ch)
        table.byte[ch] =
            ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF) ? static_cast<unsigned char>(ch) : '?';
    for (int b = 0; b < 32; ++b)
        table.byte[kHighControls[b]] = static_cast<unsigned char>(0x80 + b);
    return table;
}

constexpr CodePageBytes kCodePageBytes = buildCodePageBytes();

} // namespace

unsigned char unicodeToCodePage(char32_t ch) {
    return ch < kTableEnd ? kCodePageBytes.byte[ch] : '?';
}

char32_t codePageToUnicode(unsigned char byte) { return unicodeOf(byte); }

std::string codePageToUtf8(std::string_view bytes) {
    if (isAscii(bytes))
        return std::string(bytes);
    size_t size = 0;
    for (char c : bytes)
        size += utf8LengthOf(static_cast<unsigned char>(c));
    std::string out(size, '\0');
    char* to = out.data();
    for (char c : bytes)
        to = writeUtf8Of(static_cast<unsigned char>(c), to);
    return out;
}

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080u; // each byte's top bit, set above ASCII

// The length of the ASCII run at the start of [p, p + n), found 16 bytes at a time.
size_t asciiRun(const char* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const bool sse2 = simd::useSse2();
    for (; sse2 && i + 16 <= n; i += 16) {
        const unsigned high = sse2::bitsOf(sse2::load(p + i));
        if (high != 0)
            return i + unsigned(__builtin_ctz(high));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & kHighBits)
            break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

constexpr uint64_t kTwoByteShape = 0xC0E0C0E0C0E0C0E0u; // lead 110xxxxx, continuation 10xxxxxx
constexpr uint64_t kTwoByteForm = 0x80C080C080C080C0u;

// Whether [p, p + n) starts with four two-byte characters, as any run below does.
bool startsTwoByteRun(const char* p, size_t n) {
    uint64_t w;
    if (n < 8)
        return false;
    std::memcpy(&w, p, 8);
    return (w & kTwoByteShape) == kTwoByteForm;
}

// Converts the run of two-byte characters at the start of [p, p + n), eight or four at a time:
// the letters of most European languages. No character waits for the one before it, as one at
// a time each waits to learn where the next begins. Returns the bytes taken; writes one byte a
// character, or none when fewer than four stand together.
size_t twoByteRun(const char* p, size_t n, char*& to) {
    // Most two-byte characters outside a run stand alone: they go on at once.
    if (!startsTwoByteRun(p, n))
        return 0;
    size_t i = 0;
#if defined(__SSE2__)
    // U+00A0..U+00FF, the code page's upper half, eight at a time: lead C2 with A0..BF or C3
    // with 80..BF, and the byte is the continuation with the lead's low bit as its bit 6. (C2
    // with 80..9F stands for the C1 controls, most of which the code page lacks.)
    const __m128i lowBit = _mm_set1_epi16(1);
    const bool sse2 = simd::useSse2();
    for (; sse2 && i + 16 <= n; i += 16) {
        const __m128i v = sse2::load(p + i);
        const __m128i upperHalf =
            _mm_or_si128(sse2::pairs(v, 0xE0FF, 0xA0C2), sse2::pairs(v, 0xC0FF, 0x80C3));
        if (sse2::bitsOf(upperHalf) != 0xFFFF)
            break;
        const __m128i bytes =
            _mm_add_epi16(_mm_srli_epi16(v, 8), _mm_slli_epi16(_mm_and_si128(v, lowBit), 6));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(bytes, bytes));
        to += 8;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w & kTwoByteShape) != kTwoByteForm)
            break;
        for (int k = 0; k < 4; ++k) {
            const auto pair = unsigned(w >> (16 * k));
            to[k] = char(kCodePageBytes.byte[(pair & 0x1F) << 6 | (pair >> 8 & 0x3F)]);
        }
        to += 4;
    }
    return i;
}

} // namespace

size_t utf8ToCodePage(std::string_view utf8, char* out) {
    char* to = out;
    const char* in = utf8.data();
    const size_t n = utf8.size();
    const auto at = [in](size_t i) { return static_cast<unsigned char>(in[i]); };
    const auto continuation = [&](size_t i) { return (at(i) & 0xC0) == 0x80; };
    // Blocks of characters above ASCII where the next eight bytes are all of such: a lone one
    // among ASCII goes faster alone.
    const bool blocks = simd::level() >= simd::Level::Avx2;
    const auto mixedBlocks = [&](size_t i) -> size_t {
        if (!blocks || n - i < kMixedBlockReach)
            return 0;
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        if ((w & kHighBits) != kHighBits)
            return 0;
        const Converted converted = convertMixedBlocks(in + i, n - i, to);
        to += converted.written;
        return converted.taken;
    };
    for (size_t i = 0; i < n;) {
        const unsigned char lead = at(i);
        if (lead < 0x80) {
            // Most of a template is ASCII: copied a run at a time.
            const size_t run = asciiRun(in + i, n - i);
            std::memcpy(to, in + i, run);
            to += run;
            i += run;
        } else if (lead >= 0xC2 && lead < 0xE0 && i + 1 < n && continuation(i + 1)) {
            if (const size_t run = twoByteRun(in + i, n - i, to)) {
                i += run;
            } else if (const size_t mixed = mixedBlocks(i)) {
                i += mixed;
            } else {
                *to++ = char(unicodeToCodePage(char32_t((lead & 0x1F) << 6 | (at(i + 1) & 0x3F))));
                i += 2;
            }
        } else if (lead >= 0xE0 && lead < 0xF0 && i + 2 < n && continuation(i + 1) &&
                   continuation(i + 2)) {
            if (const size_t mixed = mixedBlocks(i)) {
                i += mixed;
                continue;
            }
            const char32_t ch =
                char32_t((lead & 0x0F) << 12 | (at(i + 1) & 0x3F) << 6 | (at(i + 2) & 0x3F));
            // Overlong forms stand for no character of the code page.
            *to++ = char(ch >= 0x800 ? unicodeToCodePage(ch) : '?');
            i += 3;
        } else {
            *to++ = char(unicodeToCodePage(nextCodePoint(utf8, i)));
        }
    }
    return size_t(to - out);
}

std::string utf8ToCodePage(std::string_view utf8) {
    if (isAscii(utf8))
        return std::string(utf8);
    std::string out(utf8.size(), '\0');
    out.resize(utf8ToCodePage(utf8, out.data()));
    return out;
}

size_t characterCount(std::string_view utf8) {
    return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string restrictToCodePage(std::string_view utf8) {
    return codePageToUtf8(utf8ToCodePage(utf8));
}

} // namespace textfile
