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

// Both passes walk the piece a unit at a time (a byte; a lead byte with the byte after it,
// which so is never a line break), eight plain bytes at a time where they can; `unit` is
// told of each unit, its bytes and whether it is a line break to be written as CR LF. A lead
// byte ending the piece waits for the next one, or stands alone at the end of the text.
template <typename Unit>
void walk(std::string_view piece, bool last, bool& afterCR, int& pendingLead,
          const CodePageConverter& page, Unit&& unit, size_t from = 0) {
    const char* in = piece.data();
    const size_t n = piece.size();
    size_t i = from;
    if (pendingLead >= 0 && i < n) {
        const char pair[2] = {char(pendingLead), in[i]};
        unit(pair, size_t(2), false);
        pendingLead = -1;
        afterCR = false;
        ++i;
    }
    while (i < n) {
        if (i + 8 <= n && !afterCR && plainWord(in + i)) {
            unit(in + i, size_t(8), false);
            i += 8;
            continue;
        }
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\n' && afterCR) {
            afterCR = false; // the second half of a CR LF
            ++i;
            continue;
        }
        afterCR = c == '\r';
        if (c == '\r' || c == '\n') {
            unit(in + i, size_t(1), true);
            ++i;
        } else if (page.isLead(c) && i + 1 < n) {
            unit(in + i, size_t(2), false);
            i += 2;
        } else if (page.isLead(c) && !last) {
            pendingLead = c;
            return;
        } else {
            unit(in + i, size_t(1), false);
            ++i;
        }
    }
    if (pendingLead >= 0 && last) {
        const char alone = char(pendingLead);
        unit(&alone, size_t(1), false);
        pendingLead = -1;
    }
}

} // namespace

void EditorTextConverter::measure(std::string_view piece, bool last) {
    size_t utf8 = 0, codePage = 0;
    walk(piece, last, afterCR_, pendingLead_, page_,
         [&](const char* p, size_t length, bool lineBreak) {
             if (lineBreak) {
                 utf8 += 2;
                 codePage += 2;
             } else if (length == 8) {
                 utf8 += 8;
                 codePage += 8;
             } else {
                 utf8 += page_.decodedLength(p, length);
                 codePage += length;
             }
         });
    utf8Length_ += utf8;
    codePageLength_ += codePage;
}

size_t EditorTextConverter::convert(std::string_view piece, char* out, bool last) {
    char* to = out;
    const char* in = piece.data();
    const size_t n = piece.size();
    size_t i = 0;
#if defined(__SSE2__)
    // A block goes out whole, and the output moves on to the first byte that must change: a
    // lone CR or LF, a byte above ASCII. CR LF pairs inside the block are kept as they stand.
    // The output has room for the whole block wherever it stops.
    for (const bool sse2 = simd::useSse2(); sse2 && pendingLead_ < 0;) {
        if (afterCR_ && i < n) {
            afterCR_ = false;
            i += in[i] == '\n'; // the second half of a CR LF already written
        }
        if (i + 16 > n)
            break;
        const __m128i v = sse2::load(in + i);
        const unsigned cr = sse2::bitsOf(sse2::equal(v, '\r'));
        const unsigned lf = sse2::bitsOf(sse2::equal(v, '\n'));
        unsigned kept = cr & (lf >> 1);
        kept |= kept << 1;
        const unsigned stops = (cr | lf | sse2::bitsOf(v)) & ~kept;
        sse2::store(to, v);
        if (stops == 0) {
            i += 16;
            to += 16;
            continue;
        }
        const auto k = unsigned(__builtin_ctz(stops));
        i += k;
        to += k;
        const auto c = static_cast<unsigned char>(in[i]);
        if (c != '\r' && c != '\n')
            break; // a byte above ASCII: the walk below takes it and what follows
        *to++ = '\r';
        *to++ = '\n';
        afterCR_ = c == '\r';
        ++i;
    }
#endif
    walk(
        piece, last, afterCR_, pendingLead_, page_,
        [&](const char* p, size_t length, bool lineBreak) {
            if (lineBreak) {
                *to++ = '\r';
                *to++ = '\n';
            } else if (length == 8) {
                std::memcpy(to, p, 8);
                to += 8;
            } else {
                page_.decodeUnit(p, length, to);
            }
        },
        i);
    return size_t(to - out);
}

std::string editorTextFromFileBytes(std::string_view bytes, size_t* codePageLength) {
    EditorTextConverter converter;
    converter.measure(bytes, true);
    *codePageLength = converter.codePageLength();
    // Room for the last block the fast path writes whole.
    std::string out(converter.utf8Length() + 16, '\0');
    converter.rewind();
    out.resize(converter.convert(bytes, out.data(), true));
    return out;
}

} // namespace textfile
