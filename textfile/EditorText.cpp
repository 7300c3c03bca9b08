#include "textfile/EditorText.h"

#include "textfile/LineBreaks.h"
#include "textfile/Simd.h"
#include "textfile/SimdHelpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace textfile {
namespace {

// Eight bytes at a time where no byte is above 0x7F and none is CR or LF: most of a template
// file is such text, and it goes through unchanged.
constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;

constexpr bool hasByte(uint64_t word, unsigned char byte) {
    const uint64_t x = word ^ (kOnes * byte);
    return ((x - kOnes) & ~x & kHighs) != 0;
}

bool plainWord(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & kHighs) == 0 && !hasByte(word, '\r') && !hasByte(word, '\n');
}

// Converts a piece a byte at a time, but eight plain bytes at a time: each line break once (a
// CR LF, or a CR ending the previous piece and the LF starting this one, is one break), and
// every other byte in its UTF-8 form. What the blocks leave, and at the plain level all of it.
char* convertBytes(std::string_view piece, bool& afterCR, char* to) {
    const char* in = piece.data();
    const size_t n = piece.size();
    size_t i = 0;
    for (; i < n; ++i) {
        if (i + 8 <= n && !afterCR && plainWord(in + i)) {
            std::memcpy(to, in + i, 8);
            to += 8;
            i += 7;
            continue;
        }
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\n' && afterCR) {
            afterCR = false; // the second half of a CR LF
            continue;
        }
        afterCR = c == '\r';
        if (c == '\r' || c == '\n') {
            *to++ = '\r';
            *to++ = '\n';
        } else {
            to = writeUtf8Of(c, to);
        }
    }
    return to;
}

#if defined(__SSE2__)

// Sixteen bytes at a time, as the processor reads them best.
struct Block {
    explicit Block(const char* at) : v(sse2::load(at)) {}
    unsigned maskOf(char byte) const { return sse2::bitsOf(sse2::equal(v, byte)); }
    unsigned high() const { return sse2::bitsOf(v); }
    void storeTo(char* to) const { sse2::store(to, v); }
    __m128i v;
};

constexpr size_t kBlock = 16;

// The bytes 0x80..0x9F whose characters lie at U+0800 or above and so take three bytes in
// UTF-8 (the euro sign, the quotation marks, the dashes...): 80 82 84-87 89 8B 91-97 99 9B.
__m128i threeByteForms(__m128i v) {
    const auto masked = [v](int mask, int value) { return sse2::maskedEqual(v, mask, value); };
    const __m128i from91To97 = _mm_andnot_si128(sse2::equal(v, 0x90), masked(0xF8, 0x90));
    return _mm_or_si128(_mm_or_si128(masked(0xFD, 0x80), masked(0xED, 0x89)),
                        _mm_or_si128(masked(0xFC, 0x84), from91To97));
}

// Writes the UTF-8 of sixteen bytes of the code page's upper half (A0..FF, U+00A0..U+00FF, two
// bytes each: C2 or C3, then the byte with its bit 6 cleared); false where any is another.
bool upperHalfTo(const char* at, char* to) {
    const __m128i v = sse2::load(at);
    // As signed bytes A0..FF are -96..-1, and C0..FF (lead C3) -64..-1.
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-97)),
                                        _mm_cmplt_epi8(v, _mm_setzero_si128()));
    if (sse2::bitsOf(upper) != 0xFFFF)
        return false;
    const __m128i lead =
        _mm_sub_epi8(_mm_set1_epi8(char(0xC2)), _mm_cmpgt_epi8(v, _mm_set1_epi8(-65)));
    const __m128i continuation =
        _mm_or_si128(_mm_and_si128(v, _mm_set1_epi8(0x3F)), _mm_set1_epi8(char(0x80)));
    sse2::store(to, _mm_unpacklo_epi8(lead, continuation));
    sse2::store(to + 16, _mm_unpackhi_epi8(lead, continuation));
    return true;
}

// Counts a lane at a time: a compare gives -1 where it holds, so subtracting counts. A lane
// holds up to 255; the lanes are summed before it could pass that.
struct LaneCounter {
    void add(__m128i matches) { lanes = _mm_sub_epi8(lanes, matches); }
    size_t flush() {
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        lanes = _mm_setzero_si128();
        return size_t(_mm_cvtsi128_si64(sums)) +
               size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    __m128i lanes = _mm_setzero_si128();
};

#endif

} // namespace

// A text's lengths follow from counting: each byte is one, each CR and each LF one more (a
// break becomes two bytes), each CR LF two fewer (the pair is one break), and a high byte's
// UTF-8 form one or two more.
void EditorTextConverter::measure(std::string_view piece) {
    const char* in = piece.data();
    const size_t n = piece.size();
    size_t i = 0, breakBytes = 0, pairs = 0, extra = 0;
    const auto count = [&](unsigned char c, bool afterCR) {
        breakBytes += (c == '\r') + (c == '\n');
        pairs += c == '\n' && afterCR;
        extra += utf8LengthOf(c) - 1;
    };
    if (n > 0) {
        // The first byte, against the piece before.
        count(static_cast<unsigned char>(in[0]), afterCR_);
        i = 1;
    }
#if defined(__SSE2__)
    // Each block is read again one byte earlier, so that a CR before an LF is seen in place.
    LaneCounter breaks, crlf, longer;
    const bool sse2 = simd::useSse2();
    for (size_t blocks = 0; sse2 && i + kBlock <= n; i += kBlock) {
        const __m128i v = sse2::load(in + i);
        const __m128i before = sse2::load(in + i - 1);
        const __m128i lf = sse2::equal(v, '\n');
        breaks.add(_mm_or_si128(lf, sse2::equal(v, '\r')));
        crlf.add(_mm_and_si128(lf, sse2::equal(before, '\r')));
        longer.add(_mm_cmplt_epi8(v, _mm_setzero_si128())); // every high byte: one more
        longer.add(threeByteForms(v));                      // some: two more
        if (++blocks == 127) {
            blocks = 0;
            breakBytes += breaks.flush();
            pairs += crlf.flush();
            extra += longer.flush();
        }
    }
    breakBytes += breaks.flush();
    pairs += crlf.flush();
    extra += longer.flush();
#endif
    for (; i < n; ++i)
        count(static_cast<unsigned char>(in[i]), in[i - 1] == '\r');
    if (n > 0)
        afterCR_ = in[n - 1] == '\r';
    codePageLength_ += n + breakBytes - 2 * pairs;
    utf8Length_ += n + breakBytes - 2 * pairs + extra;
}

size_t EditorTextConverter::convert(std::string_view piece, char* out) {
    char* to = out;
    const char* in = piece.data();
    const size_t n = piece.size();
    size_t i = 0;
#if defined(__SSE2__)
    // A block goes out whole, and the output moves on to the first byte that must change: a
    // lone CR or LF, a high byte. CR LF pairs inside the block are kept as they stand. The
    // output has room for the whole block wherever it stops (three bytes a byte).
    for (const bool sse2 = simd::useSse2(); sse2;) {
        if (afterCR_ && i < n) {
            afterCR_ = false;
            i += in[i] == '\n'; // the second half of a CR LF already written
        }
        if (i + kBlock > n)
            break;
        const Block block(in + i);
        const unsigned cr = block.maskOf('\r'), lf = block.maskOf('\n');
        unsigned kept = cr & (lf >> 1);
        kept |= kept << 1;
        const unsigned stops = (cr | lf | block.high()) & ~kept;
        block.storeTo(to);
        if (stops == 0) {
            i += kBlock;
            to += kBlock;
            continue;
        }
        const auto k = unsigned(__builtin_ctz(stops));
        i += k;
        to += k;
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\r' || c == '\n') {
            *to++ = '\r';
            *to++ = '\n';
            afterCR_ = c == '\r';
            ++i;
            continue;
        }
        // A run of high bytes. The code page's upper half goes sixteen at a time; the others
        // one after another without a test of their length, sixteen before looking again.
        for (bool high = true; high && i < n;) {
            if (i + kBlock <= n && upperHalfTo(in + i, to)) {
                i += kBlock;
                to += 2 * kBlock;
                continue;
            }
            for (const size_t end = std::min(n, i + kBlock); i < end; ++i) {
                const auto b = static_cast<unsigned char>(in[i]);
                high = b >= 0x80;
                if (!high)
                    break;
                std::memcpy(to, kUtf8Forms.bytes[b], 3);
                to += kUtf8Forms.length[b];
            }
        }
    }
#endif
    to = convertBytes(std::string_view(in + i, n - i), afterCR_, to);
    return size_t(to - out);
}

std::string editorTextFromFileBytes(std::string_view bytes, size_t* codePageLength) {
    EditorTextConverter converter;
    converter.measure(bytes);
    *codePageLength = converter.codePageLength();
    // Measured exactly, so written straight into its place.
    std::string out(converter.utf8Length(), '\0');
    converter.rewind();
    converter.convert(bytes, out.data());
    return out;
}

} // namespace textfile
