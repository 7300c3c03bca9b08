#include "textfile/MixedUtf8.h"

#include "textfile/CodePage.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include "textfile/SimdHelpers.h"
#define DCIEDIT_MIXED_BLOCKS 1
#endif

namespace textfile {

#if DCIEDIT_MIXED_BLOCKS
namespace {

// A block's characters are found by the kinds of its bytes, all at once; each character's byte
// is then looked up in tables of 16, by a hash of its bytes made so that the code page's
// characters of a kind fall into slots of their own:
// - two bytes (lead C2, C5, C6 or CB; the upper half's letters are made by a formula): slot
//   (second + kSecondsHigh[second >> 4] + kLeadsLow[lead & 15]) & 15;
// - three bytes E2 80 xx: slot ((xx ^ 1) + kThirdsHigh[xx >> 4]) & 15;
// - the two others of three bytes (E2 82 AC, E2 84 A2) are compared whole.
// Every slot holds the bytes its character must have, so that any other character of the
// same hash is told apart and becomes '?'.
constexpr std::array<uint8_t, 16> kSecondsHigh = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 6};
constexpr std::array<uint8_t, 16> kLeadsLow = {0, 0, 0, 0, 0, 6, 3, 0, 0, 0, 0, 15};
constexpr std::array<uint8_t, 16> kThirdsHigh = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 6};

struct Tables {
    // Slots of two-byte characters: the lead, the second byte, the code-page byte. An empty
    // slot's lead is 0, which no two-byte character has.
    std::array<uint8_t, 16> lead{}, second{}, twoByte{};
    // Slots of E2 80 xx: the third byte (0 where empty), the code-page byte.
    std::array<uint8_t, 16> third{}, threeByte{};
    // The others of three bytes, compared whole.
    uint8_t otherSecond[2]{}, otherThird[2]{}, otherByte[2]{};
    // For each 8 bits of starts, the positions of those set, in order: the shuffle that packs
    // their characters' bytes together.
    std::array<uint64_t, 256> pack{};
    bool valid = true;
};

constexpr Tables buildTables() {
    Tables t;
    int others = 0;
    for (int b = 0x80; b < 0xA0; ++b) {
        const auto length = kUtf8Forms.length[b];
        const uint8_t form[3] = {uint8_t(kUtf8Forms.bytes[b][0]), uint8_t(kUtf8Forms.bytes[b][1]),
                                 uint8_t(kUtf8Forms.bytes[b][2])};
        if (length == 2) {
            const int slot = (form[1] + kSecondsHigh[form[1] >> 4] + kLeadsLow[form[0] & 15]) & 15;
            t.valid = t.valid && t.lead[slot] == 0;
            t.lead[slot] = form[0];
            t.second[slot] = form[1];
            t.twoByte[slot] = uint8_t(b);
        } else if (form[0] == 0xE2 && form[1] == 0x80) {
            const int slot = ((form[2] ^ 1) + kThirdsHigh[form[2] >> 4]) & 15;
            t.valid = t.valid && t.third[slot] == 0;
            t.third[slot] = form[2];
            t.threeByte[slot] = uint8_t(b);
        } else if (form[0] == 0xE2 && others < 2) {
            t.otherSecond[others] = form[1];
            t.otherThird[others] = form[2];
            t.otherByte[others++] = uint8_t(b);
        } else {
            t.valid = false;
        }
    }
    t.valid = t.valid && others == 2;
    for (unsigned bits = 0; bits < 256; ++bits) {
        uint64_t order = 0;
        int count = 0;
        for (unsigned at = 0; at < 8; ++at)
            if (bits >> at & 1)
                order |= uint64_t(at) << (8 * count++);
        t.pack[bits] = order;
    }
    return t;
}

// Made at compile time from the code page's forms; a code page whose characters did not fall
// into slots of their own would not build.
constexpr Tables kTables = buildTables();
static_assert(kTables.valid, "the code page's punctuation needs other hashes");

using namespace avx2;

// A table of 16 bytes in both halves, for lookup().
DCIEDIT_AVX2 __m256i table16(const std::array<uint8_t, 16>& table) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

} // namespace

bool canConvertMixedBlocks() {
    static const bool can = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return can;
}

__attribute__((target("avx2,popcnt"))) Converted convertMixedBlocks(const char* p, size_t n,
                                                                    char* to) {
    const Tables& t = kTables;
    const __m256i secondsHigh = table16(kSecondsHigh), leadsLow = table16(kLeadsLow),
                  thirdsHigh = table16(kThirdsHigh), leads = table16(t.lead),
                  seconds = table16(t.second), twoBytes = table16(t.twoByte),
                  thirds = table16(t.third), threeBytes = table16(t.threeByte);
    const __m256i question = bytes('?');

    char* out = to;
    size_t i = 0;
    // Each character is read as three bytes, and a block's last may end two bytes past it.
    while (i + kMixedBlockReach <= n) {
        const __m256i first = load(p + i);
        // Sixteen of the upper half's letters: lead C2 with A0..BF or C3 with 80..BF, and the
        // byte is the second with the lead's low bit as its bit 6.
        const __m256i upperPairs =
            _mm256_or_si256(pairs(first, 0xE0FF, 0xA0C2), pairs(first, 0xC0FF, 0x80C3));
        if (bitsOf(upperPairs) == 0xFFFFFFFFu) {
            const __m256i letters =
                _mm256_add_epi16(_mm256_srli_epi16(first, 8),
                                 _mm256_slli_epi16(both(first, _mm256_set1_epi16(1)), 6));
            // Packing works within each half: its two halves' bytes come first, in order.
            const __m256i packed =
                _mm256_permute4x64_epi64(_mm256_packus_epi16(letters, letters), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
            out += 16;
            i += 32;
            continue;
        }
        const __m256i second = load(p + i + 1);
        const __m256i third = load(p + i + 2);

        const __m256i ascii = above(first, -1);
        const __m256i lead2 = both(above(first, -63), below(first, -32)); // C2..DF
        const __m256i lead3 = both(above(first, -33), below(first, -16)); // E0..EF
        const uint32_t asciiBits = bitsOf(ascii), lead2Bits = bitsOf(lead2),
                       lead3Bits = bitsOf(lead3);
        const uint32_t continuations = bitsOf(below(first, -64));
        // Where the continuations must be; the last characters' may lie in the two bytes after.
        const uint64_t expected = uint64_t(lead2Bits | lead3Bits) << 1 | uint64_t(lead3Bits) << 2;
        const uint64_t after = uint64_t(bitsOf(below(third, -64))) << 2 >> 32;
        if ((asciiBits | lead2Bits | lead3Bits | continuations) != 0xFFFFFFFFu ||
            uint32_t(expected) != continuations || (expected >> 32 & ~after) != 0)
            break;
        if (_mm_popcnt_u32(asciiBits) > 16)
            break;

        // The upper half: lead C2 or C3, and the byte is the second with the lead's low bit as
        // its bit 6. Below 0xA0, C2 stands for the C1 controls, of which the table holds five.
        const __m256i upper =
            _mm256_or_si256(eq(first, 0xC3), both(eq(first, 0xC2), above(second, -97)));
        const __m256i upperByte =
            _mm256_add_epi8(second, both(_mm256_slli_epi16(first, 6), bytes(0x40)));

        const __m256i slot2 =
            low4(_mm256_add_epi8(_mm256_add_epi8(second, lookup(secondsHigh, high4(second))),
                                 lookup(leadsLow, low4(first))));
        const __m256i found2 = both(_mm256_cmpeq_epi8(lookup(leads, slot2), first),
                                    _mm256_cmpeq_epi8(lookup(seconds, slot2), second));
        const __m256i twoByte = _mm256_blendv_epi8(question, lookup(twoBytes, slot2), found2);

        const __m256i slot3 = low4(
            _mm256_add_epi8(_mm256_xor_si256(third, bytes(1)), lookup(thirdsHigh, high4(third))));
        const __m256i e2 = eq(first, 0xE2);
        const __m256i found3 =
            both(both(e2, eq(second, 0x80)), _mm256_cmpeq_epi8(lookup(thirds, slot3), third));
        __m256i threeByte = _mm256_blendv_epi8(
            question, bytes(t.otherByte[0]),
            both(e2, both(eq(second, t.otherSecond[0]), eq(third, t.otherThird[0]))));
        threeByte = _mm256_blendv_epi8(
            threeByte, bytes(t.otherByte[1]),
            both(e2, both(eq(second, t.otherSecond[1]), eq(third, t.otherThird[1]))));
        threeByte = _mm256_blendv_epi8(threeByte, lookup(threeBytes, slot3), found3);

        __m256i result = _mm256_blendv_epi8(twoByte, upperByte, upper);
        result = _mm256_blendv_epi8(result, threeByte, lead3);
        result = _mm256_blendv_epi8(result, first, ascii);

        // Each character's byte stands where it starts: packed 8 positions at a time.
        const uint32_t starts = asciiBits | lead2Bits | lead3Bits;
        const __m128i halves[2] = {_mm256_castsi256_si128(result),
                                   _mm256_extracti128_si256(result, 1)};
        for (int h = 0; h < 2; ++h) {
            const unsigned low = starts >> (16 * h) & 0xFF, high = starts >> (16 * h + 8) & 0xFF;
            const __m128i order =
                _mm_set_epi64x(int64_t(t.pack[high] + 0x0808080808080808u), int64_t(t.pack[low]));
            const __m128i packed = _mm_shuffle_epi8(halves[h], order);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
            out += _mm_popcnt_u32(low);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(packed, packed));
            out += _mm_popcnt_u32(high);
        }
        i += 32 + (expected >> 32 & 1) + (expected >> 33 & 1);
    }
    return {i, size_t(out - to)};
}

#else

bool canConvertMixedBlocks() { return false; }
Converted convertMixedBlocks(const char*, size_t, char*) { return {}; }

#endif

} // namespace textfile
