#include "textfile/EditorText.h"

#include "textfile/Simd.h"
#include "textfile/SimdHelpers.h"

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

// Both passes walk the piece in stretches: plain ASCII, sixteen bytes at a time where it can,
// with each line break to be written as CR LF; then the bytes above ASCII, a byte or a lead
// byte with the byte after it (which so is never a line break) at a time. `sink` is told of
// each: block(p, k), the first k of the sixteen bytes at p are plain; plain(p, k), k plain
// bytes; lineBreak(); single(byte); pair(lead, trail). A lead byte ending the piece waits for
// the next one, or stands alone at the end of the text.
// Inlined into each pass, so that its sink lives in registers: else every byte written
// through the sink's pointer would have the pointer read again.
template <typename Sink>
__attribute__((always_inline)) inline void walk(std::string_view piece, bool last, bool& afterCR,
                                                int& pendingLead, const CodePageConverter& page,
                                                Sink& sink) {
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    const size_t n = piece.size();
    size_t i = 0;
    if (pendingLead >= 0 && n > 0) {
        sink.pair(static_cast<unsigned char>(pendingLead), in[0]);
        pendingLead = -1;
        afterCR = false;
        i = 1;
    }
    const bool doubleByte = page.doubleByte();
#if defined(__SSE2__)
    const bool sse2 = simd::useSse2();
#endif
    while (i < n) {
        if (afterCR) {
            afterCR = false;
            if (in[i] == '\n') { // the second half of a CR LF
                ++i;
                continue;
            }
        }
#if defined(__SSE2__)
        // A block's CR LF pairs are kept as they stand; it stops at a lone CR or LF, or a byte
        // above ASCII.
        while (sse2 && i + 16 <= n) {
            const __m128i v = sse2::load(piece.data() + i);
            const unsigned cr = sse2::bitsOf(sse2::equal(v, '\r'));
            const unsigned lf = sse2::bitsOf(sse2::equal(v, '\n'));
            unsigned kept = cr & (lf >> 1);
            kept |= kept << 1;
            const unsigned stops = (cr | lf | sse2::bitsOf(v)) & ~kept;
            const unsigned k = stops == 0 ? 16 : unsigned(__builtin_ctz(stops));
            sink.block(piece.data() + i, k, kept & ((1u << k) - 1));
            i += k;
            if (k < 16)
                break;
        }
#endif
        while (i + 8 <= n && plainWord(piece.data() + i)) {
            sink.plain(piece.data() + i, 8);
            i += 8;
        }
        if (i == n)
            break;
        unsigned char c = in[i];
        if (c < 0x80) {
            afterCR = c == '\r';
            if (c == '\r' || c == '\n')
                sink.lineBreak();
            else
                sink.plain(piece.data() + i, 1);
            ++i;
            continue;
        }
        if (!doubleByte) {
            do {
                sink.single(c);
                ++i;
            } while (i < n && (c = in[i]) >= 0x80);
            continue;
        }
        do {
            // Eight pairs at a time where they follow one another.
            if (i + 16 <= n && page.pairsAt(piece.data() + i) &&
                sink.eightPairs(piece.data() + i)) {
                i += 16;
                continue;
            }
            if (page.isLead(c) && i + 1 < n) {
                sink.pair(c, in[i + 1]);
                i += 2;
            } else if (page.isLead(c) && !last) {
                pendingLead = c;
                return;
            } else { // a byte alone, a lead byte at the end of the text too
                sink.single(c);
                ++i;
            }
        } while (i < n && (c = in[i]) >= 0x80);
    }
    if (pendingLead >= 0 && last) {
        sink.single(static_cast<unsigned char>(pendingLead));
        pendingLead = -1;
    }
}

// The lines of a pass, told by where the count of the code page's bytes stood at each break,
// so that the units between breaks cost nothing to follow.
class LineTracker {
public:
    explicit LineTracker(LineLengths& lines) : lines_(lines) {}
    // A break of `width` bytes at `at`.
    void lineBreak(size_t at, size_t width) {
        lines_.add(at - lineStart_);
        lines_.lineBreak();
        lineStart_ = at + width;
    }
    // A block at `at` whose bytes that are breaks are the set bits of `breaks`, one byte each:
    // the line before the first goes on, the one after the last begins; those between are
    // shorter than the block.
    void block(size_t at, unsigned breaks) {
        if (breaks == 0)
            return;
        lines_.add(at + size_t(__builtin_ctz(breaks)) - lineStart_);
        lines_.lineBreak();
        lineStart_ = at + size_t(32 - __builtin_clz(breaks));
    }
    // The piece ends at `at`, in the line it is in.
    void end(size_t at) { lines_.add(at - lineStart_); }

private:
    LineLengths& lines_;
    size_t lineStart_ = 0; // the count where the line began
};

// Lengths of a double-byte code page's text as the walk finds its units.
struct Measured {
    const CodePageConverter& page;
    LineTracker lines;
    size_t utf8 = 0, codePage = 0;
    // A block's breaks, the CR LF pairs it keeps, are the set bits of `breaks`.
    void block(const char*, size_t k, unsigned breaks) {
        lines.block(codePage, breaks);
        count(k);
    }
    void plain(const char*, size_t k) { count(k); }
    void count(size_t k) {
        utf8 += k;
        codePage += k;
    }
    void lineBreak() {
        lines.lineBreak(codePage, 2);
        count(2);
    }
    void single(unsigned char byte) {
        utf8 += page.byteLength(byte);
        ++codePage;
    }
    void pair(unsigned char lead, unsigned char trail) {
        utf8 += page.pairLength(lead, trail);
        codePage += 2;
    }
    bool eightPairs(const char* p) {
        utf8 += page.eightPairsLength(p);
        codePage += 16;
        return true;
    }
};

struct Converted {
    const CodePageConverter& page;
    char* to;
    size_t codePage = 0;
#if defined(__SSE2__)
    void block(const char* p, size_t k, unsigned) {
        sse2::store(to, sse2::load(p));
        to += k;
        codePage += k;
    }
#else
    void block(const char* p, size_t k, unsigned) { plain(p, k); }
#endif
    void plain(const char* p, size_t k) {
        std::memcpy(to, p, k);
        to += k;
        codePage += k;
    }
    void lineBreak() {
        to[0] = '\r';
        to[1] = '\n';
        to += 2;
        codePage += 2;
    }
    void single(unsigned char byte) {
        to = page.putByte(byte, to);
        ++codePage;
    }
    void pair(unsigned char lead, unsigned char trail) {
        to = page.putPair(lead, trail, to);
        codePage += 2;
    }
    bool eightPairs(const char* p) {
        const bool put = page.putEightPairs(p, to);
        codePage += put ? 16 : 0;
        return put;
    }
};

// The set bits of a block's mask, without the C library's call where the processor's own
// instruction is not assumed.
constexpr unsigned bitCount(unsigned mask) {
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return (mask + (mask >> 8)) & 0x1Fu;
}

#if defined(__x86_64__) || defined(__i386__)
// The sums of measureSingleByte over the blocks of 32 bytes from `in`, on from where it
// stands: the bytes above ASCII take one byte more each, and those of them that take three
// (`columns`, CodePageConverter::threeByteColumns) one more again. Returns where it stopped,
// fewer than 32 bytes before the end.
__attribute__((target("avx2,popcnt"))) size_t
measureSingleByteBlocks(const unsigned char* in, size_t n, const uint8_t* columns, size_t& sum,
                        size_t& breaks, size_t& pairs, LineTracker& lines) {
    const __m256i byLow =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns)));
    const __m256i byHigh = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0,
                                            0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = avx2::load(reinterpret_cast<const char*>(in) + i);
        const uint32_t cr = avx2::bitsOf(avx2::eq(v, '\r'));
        const uint32_t lf = avx2::bitsOf(avx2::eq(v, '\n'));
        breaks += size_t(__builtin_popcount(cr | lf));
        lines.block(i, cr | lf);
        pairs += size_t(__builtin_popcount(cr & (lf >> 1))) +
                 ((cr >> 31) != 0 && i + 32 < n && in[i + 32] == '\n');
        sum += 32;
        if (const uint32_t high = avx2::bitsOf(v); high != 0) {
            const __m256i three = avx2::both(avx2::lookup(byLow, avx2::low4(v)),
                                             avx2::lookup(byHigh, avx2::high4(v)));
            const uint32_t notThree =
                avx2::bitsOf(_mm256_cmpeq_epi8(three, _mm256_setzero_si256()));
            sum += size_t(__builtin_popcount(high)) + size_t(__builtin_popcount(~notThree));
        }
    }
    return i;
}
#endif

// In a single-byte code page every byte is a unit, so the lengths are sums over the bytes,
// less what each CR LF merges: each byte its UTF-8 length, a CR or LF two, and a CR LF two in
// all. Sixteen bytes at a time, the bytes above ASCII looked up.
void measureSingleByte(std::string_view piece, bool& afterCR, const CodePageConverter& page,
                       size_t& utf8, size_t& codePage, LineTracker& lines) {
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    const size_t n = piece.size();
    size_t sum = 0, breaks = 0, pairs = 0, i = 0;
    if (n == 0)
        return;
    pairs += afterCR && in[0] == '\n';
#if defined(__x86_64__) || defined(__i386__)
    if (const uint8_t* columns = page.threeByteColumns();
        columns && simd::level() >= simd::Level::Avx2)
        i = measureSingleByteBlocks(in, n, columns, sum, breaks, pairs, lines);
#endif
#if defined(__SSE2__)
    for (const bool sse2 = simd::useSse2(); sse2 && i + 16 <= n; i += 16) {
        const __m128i v = sse2::load(piece.data() + i);
        const unsigned cr = sse2::bitsOf(sse2::equal(v, '\r'));
        const unsigned lf = sse2::bitsOf(sse2::equal(v, '\n'));
        const unsigned high = sse2::bitsOf(v);
        breaks += unsigned(bitCount(cr | lf));
        lines.block(i, cr | lf);
        pairs += unsigned(bitCount(cr & (lf >> 1))) +
                 ((cr >> 15) != 0 && i + 16 < n && in[i + 16] == '\n');
        sum += 16;
        if (high != 0) {
            for (unsigned k = 0; k < 16; ++k)
                sum += page.byteLength(in[i + k]) - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = in[i];
        const bool lineBreak = c == '\r' || c == '\n';
        breaks += lineBreak;
        if (lineBreak)
            lines.lineBreak(i, 1);
        pairs += c == '\r' && i + 1 < n && in[i + 1] == '\n';
        sum += page.byteLength(c);
    }
    // Each break byte one more (two in all), each CR LF two fewer.
    utf8 += sum + breaks - 2 * pairs;
    codePage += n + breaks - 2 * pairs;
    afterCR = in[n - 1] == '\r';
}

} // namespace

LineLengths LineLengths::then(const LineLengths& next) const {
    LineLengths joined = *this;
    joined.add(next.first);
    if (next.broken) {
        joined.lineBreak();
        joined.longest = std::max(joined.longest, next.longest);
        joined.last = next.last;
    }
    return joined;
}

// Each pass works on copies of the converter's state, which no write through the output can
// change, and puts them back at the end.
void EditorTextConverter::measure(std::string_view piece, bool last) {
    LineLengths lines = lines_;
    if (!page_.doubleByte()) {
        LineTracker tracker(lines);
        measureSingleByte(piece, afterCR_, page_, utf8Length_, codePageLength_, tracker);
        tracker.end(piece.size());
        lines_ = lines;
        return;
    }
    const CodePageConverter& page = page_;
    bool afterCR = afterCR_;
    int pendingLead = pendingLead_;
    Measured measured{page, LineTracker(lines)};
    walk(piece, last, afterCR, pendingLead, page, measured);
    measured.lines.end(measured.codePage);
    utf8Length_ += measured.utf8;
    codePageLength_ += measured.codePage;
    lines_ = lines;
    afterCR_ = afterCR;
    pendingLead_ = pendingLead;
}

size_t EditorTextConverter::convert(std::string_view piece, char* out, bool last) {
    const CodePageConverter& page = page_;
    bool afterCR = afterCR_;
    int pendingLead = pendingLead_;
    Converted converted{page, out};
    walk(piece, last, afterCR, pendingLead, page, converted);
    afterCR_ = afterCR;
    pendingLead_ = pendingLead;
    convertedCodePageLength_ += converted.codePage;
    return size_t(converted.to - out);
}

} // namespace textfile
