#include "textfile/CodePageConverter.h"

#include "textfile/CodePage.h"
#include "textfile/Simd.h"
#include "textfile/SimdHelpers.h"

#include <algorithm>
#include <stdexcept>

namespace textfile {
namespace {

constexpr char32_t kPairShown = 0xF0000; // + a pair
constexpr char32_t kPairShownEnd = 0x100000;

// Decodes one code point at utf8[i], advancing i; malformed input is U+FFFD for one byte.
char32_t nextCodePoint(std::string_view utf8, size_t& i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + size_t(length) > utf8.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t ch = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto cont = static_cast<unsigned char>(utf8[i + size_t(k)]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        ch = (ch << 6) | (cont & 0x3F);
    }
    i += size_t(length);
    // An overlong form, a surrogate or a number beyond Unicode stands for no character.
    const bool overlong = (length == 3 && ch < 0x800) || (length == 4 && ch < 0x10000);
    return overlong || (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF ? 0xFFFD : ch;
}

} // namespace

char* writeUtf8(char32_t ch, char* to) {
    if (ch < 0x80) {
        *to++ = char(ch);
    } else if (ch < 0x800) {
        *to++ = char(0xC0 | (ch >> 6));
        *to++ = char(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        *to++ = char(0xE0 | (ch >> 12));
        *to++ = char(0x80 | ((ch >> 6) & 0x3F));
        *to++ = char(0x80 | (ch & 0x3F));
    } else {
        *to++ = char(0xF0 | (ch >> 18));
        *to++ = char(0x80 | ((ch >> 12) & 0x3F));
        *to++ = char(0x80 | ((ch >> 6) & 0x3F));
        *to++ = char(0x80 | (ch & 0x3F));
    }
    return to;
}

CodePageConverter::CodePageConverter(int number)
    // One entry more: the vector path reads four bytes at each.
    : tables_(codePageTables(number)), fromUnicode_(new uint16_t[0x10000 + 1]()) {
    if (!tables_)
        throw std::invalid_argument("no such code page");
    for (int i = 0; i < tables_->duplicateCount; ++i)
        duplicates_.set(tables_->duplicates[i]);
    if (doubleByte()) {
        std::copy(tables_->leads, tables_->leads + 256, leads_);
        pairForms_.reset(new uint32_t[0x10000]());
        // Room for the four bytes the vector path reads at each.
        pairLengths_.reset(new unsigned char[0x10000 + 3]());
    }
    std::fill(fromUnicode_.get(), fromUnicode_.get() + 0x10000, kNone);
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t defined = tables_->bytes[b];
        char32_t shown = defined;
        if (leads_[b] || defined == kUndefined || isDuplicate(b))
            shown = !doubleByte() && b >= 0x80 && b < 0xA0 ? char32_t(b) : kByteShown + (b & 0x7F);
        char form[4] = {};
        byteLengths_[b] = static_cast<unsigned char>(writeUtf8(shown, form) - form);
        std::memcpy(&byteForms_[b], form, 4);
        if (defined != kUndefined && !isDuplicate(b))
            fromUnicode_[defined] = uint16_t(b);
        else if (shown < 0x10000 && !leads_[b])
            fromUnicode_[shown] = uint16_t(b);
        if (!leads_[b])
            continue;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const char16_t pair = tables_->pairs[b][trail];
            const unsigned sequence = b << 8 | trail;
            if (pair != kUndefinedPair && !isDuplicate(sequence))
                fromUnicode_[pair] = uint16_t(sequence);
            char pairForm[4] = {};
            writeUtf8(
                pairCharacter(static_cast<unsigned char>(b), static_cast<unsigned char>(trail)),
                pairForm);
            std::memcpy(&pairForms_[sequence], pairForm, 4);
            pairLengths_[sequence] = static_cast<unsigned char>(formLength(pairForms_[sequence]));
        }
    }
    // ASCII is itself, and each mark of a byte not shown is that byte: the table alone then
    // answers for the first plane.
    for (unsigned c = 0; c < 0x80; ++c) {
        fromUnicode_[c] = uint16_t(c);
        fromUnicode_[kByteShown + c] = uint16_t(0x80 + c);
    }
    if (!doubleByte()) {
        belowU800_.reset(new uint8_t[0x800 + 3]());
        for (char32_t ch = 0; ch < 0x800; ++ch)
            encode(ch, reinterpret_cast<char*>(&belowU800_[ch]));
        // ASCII is one byte and every byte above it two or three (a C1 control, a letter, or
        // a mark of U+0800 and beyond), so the three-byte ones alone need telling apart.
        columnsHold_ = true;
        for (unsigned b = 0; b < 256; ++b) {
            columnsHold_ =
                columnsHold_ &&
                (b < 0x80 ? byteLengths_[b] == 1 : byteLengths_[b] == 2 || byteLengths_[b] == 3);
            if (b >= 0x80 && byteLengths_[b] == 3)
                threeByteColumns_[b & 0x0F] |= uint8_t(1u << ((b >> 4) - 8));
        }
    }
}

char32_t CodePageConverter::pairCharacter(unsigned char lead, unsigned char trail) const {
    const char16_t pair = tables_->pairs[lead][trail];
    const unsigned sequence = unsigned(lead) << 8 | trail;
    return pair == kUndefinedPair || isDuplicate(sequence) ? kPairShown + sequence : char32_t(pair);
}

char* CodePageConverter::encode(char32_t ch, char* to) const {
    if (ch < 0x10000) {
        const uint16_t sequence = fromUnicode_[ch];
        if (sequence == kNone) {
            *to++ = '?';
        } else {
            if (sequence > 0xFF)
                *to++ = char(sequence >> 8);
            *to++ = char(sequence & 0xFF);
        }
        return to;
    }
    const unsigned sequence = ch - kPairShown;
    // Only a pair that starts with a lead byte: no other byte, a line break least of all, is
    // written for a character.
    if (ch >= kPairShown && ch < kPairShownEnd && sequence > 0xFF &&
        isLead(static_cast<unsigned char>(sequence >> 8))) {
        *to++ = char(sequence >> 8);
        *to++ = char(sequence & 0xFF);
    } else {
        *to++ = '?';
    }
    return to;
}

size_t CodePageConverter::encodedLength(char32_t ch) const {
    char bytes[2];
    return size_t(encode(ch, bytes) - bytes);
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Eight pairs' sequences, lead << 8 | trail, in 32-bit lanes.
DCIEDIT_AVX2 __m256i eightSequences(const char* in) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i swapped = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return _mm256_cvtepu16_epi32(swapped);
}

__attribute__((target("avx2"))) bool putEightPairsAvx2(const char* in, char*& to,
                                                       const uint32_t* forms) {
    const __m256i form =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(forms), eightSequences(in), 4);
    // Three bytes each: a first byte 1110xxxx.
    const __m256i three =
        _mm256_cmpeq_epi32(avx2::both(form, _mm256_set1_epi32(0xF0)), _mm256_set1_epi32(0xE0));
    if (_mm256_movemask_epi8(three) != -1)
        return false;
    const __m256i packed = avx2::lookup(
        form, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                               5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm256_extracti128_si256(packed, 1));
    to += 24;
    return true;
}
#endif

} // namespace

bool CodePageConverter::putEightPairs(const char* in, char*& to) const {
#if defined(__x86_64__) || defined(__i386__)
    if (simd::level() >= simd::Level::Avx2)
        return putEightPairsAvx2(in, to, pairForms_.get());
#endif
    (void)in;
    (void)to;
    return false;
}

std::string CodePageConverter::toUtf8(std::string_view bytes) const {
    // Room for the word the last form is written as.
    std::string out(bytes.size() * kMostUtf8PerByte + 4, '\0');
    char* to = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0, n = bytes.size(); i < n;) {
        if (leads_[in[i]] && i + 1 < n) {
            to = putPair(in[i], in[i + 1], to);
            i += 2;
        } else {
            to = putByte(in[i++], to);
        }
    }
    out.resize(size_t(to - out.data()));
    return out;
}

namespace {

// The character at utf8[i], n > i, not ASCII, moving i past it: two and three bytes, well
// formed, inline (the characters of every code page here), the rest by nextCodePoint.
char32_t nonAsciiAt(std::string_view utf8, size_t& i) {
    const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    const unsigned c = u[i];
    const auto continues = [u](size_t at) { return (u[at] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c < 0xE0 && i + 1 < n && continues(i + 1)) {
        i += 2;
        return (c & 0x1F) << 6 | (u[i - 1] & 0x3Fu);
    }
    if ((c & 0xF0) == 0xE0 && i + 2 < n && continues(i + 1) && continues(i + 2)) {
        const char32_t ch = (c & 0x0F) << 12 | (u[i + 1] & 0x3Fu) << 6 | (u[i + 2] & 0x3Fu);
        i += 3;
        // An overlong form or a surrogate stands for no character.
        return ch >= 0x800 && (ch < 0xD800 || ch >= 0xE000) ? ch : char32_t(0xFFFD);
    }
    return nextCodePoint(utf8, i);
}

#if defined(__x86_64__) || defined(__i386__)
// The bytes of eight characters below U+0800, each in a 32-bit lane.
DCIEDIT_AVX2 __m256i lookUp(const uint8_t* belowU800, __m128i eight) {
    const __m256i bytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(belowU800),
                                                 _mm256_cvtepu16_epi32(eight), 1);
    return avx2::both(bytes, _mm256_set1_epi32(0xFF));
}

// Sixteen two-byte characters at a time from `in` (32 bytes readable), each looked up in
// `belowU800`, to `out` (16 bytes writable): returns how many of them were two-byte characters
// from the first on, and so were written.
__attribute__((target("avx2"))) size_t twoByteCharacters(const char* in, char* out,
                                                         const uint8_t* belowU800) {
    const __m256i v = avx2::load(in);
    // Each 16-bit lane a character, lead | continuation << 8: 110xxxxx 10xxxxxx, and no
    // overlong C0 or C1.
    const __m256i formed = avx2::pairs(v, 0xC0E0, 0x80C0);
    const __m256i overlong = avx2::pairs(v, 0x001E, 0);
    const uint32_t bad = ~avx2::bitsOf(_mm256_andnot_si256(overlong, formed));
    const size_t count = bad == 0 ? 16 : size_t(__builtin_ctz(bad)) / 2;
    if (count == 0)
        return 0;
    // All of one lead byte, as the letters of one script mostly are: their bytes are that
    // lead's sixty-four in the table, looked up by the continuations without a gather.
    const __m256i leads = avx2::both(v, _mm256_set1_epi16(0xFF));
    const uint32_t taken = count == 16 ? 0xFFFFFFFFu : (uint32_t(1) << (2 * count)) - 1;
    if ((avx2::bitsOf(_mm256_cmpeq_epi16(leads, _mm256_set1_epi16(short(uint8_t(in[0]))))) &
         taken) == taken) {
        const __m256i continuations = _mm256_srli_epi16(v, 8);
        const __m128i c = _mm256_castsi256_si128(
            _mm256_permute4x64_epi64(_mm256_packus_epi16(continuations, continuations), 0x08));
        const uint8_t* row = belowU800 + ((uint8_t(in[0]) & 0x1F) << 6);
        const __m128i low = _mm_and_si128(c, _mm_set1_epi8(0x0F));
        const __m128i quarter = _mm_and_si128(_mm_srli_epi16(c, 4), _mm_set1_epi8(0x03));
        __m128i bytes = _mm_setzero_si128();
        for (size_t q = 0; q < 4; ++q) {
            const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * q));
            bytes =
                _mm_or_si128(bytes, _mm_and_si128(_mm_shuffle_epi8(table, low),
                                                  _mm_cmpeq_epi8(quarter, _mm_set1_epi8(char(q)))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        return count;
    }
    const __m256i character =
        _mm256_or_si256(_mm256_slli_epi16(avx2::both(v, _mm256_set1_epi16(0x1F)), 6),
                        _mm256_srli_epi16(avx2::both(v, _mm256_set1_epi16(0x3F00)), 8));
    const __m256i first = lookUp(belowU800, _mm256_castsi256_si128(character));
    const __m256i second = lookUp(belowU800, _mm256_extracti128_si256(character, 1));
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), 0xD8);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
    return count;
}

// Eight three-byte characters at a time from `in` (24 bytes readable), each looked up in
// `fromUnicode` (which has an entry more than the first plane), to `out` (16 bytes writable):
// returns how many of them, from the first on, were three-byte characters that the code page
// writes as a pair, and so were written. The CJK text of a double-byte code page is all such.
__attribute__((target("avx2"))) size_t threeByteCharacters(const char* in, char* out,
                                                           const uint16_t* fromUnicode) {
    // Four characters to each half, each spread into a 32-bit lane: lead, two continuations.
    // The upper half's twelve bytes are the last of the sixteen from in + 8, so that nothing
    // past the 24 is read.
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 8),
                                          reinterpret_cast<const __m128i*>(in));
    const __m256i spread =
        avx2::lookup(v, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5,
                                         6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1));
    const __m256i formed = _mm256_cmpeq_epi32(avx2::both(spread, _mm256_set1_epi32(0xC0C0F0)),
                                              _mm256_set1_epi32(0x8080E0));
    const __m256i character = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(avx2::both(spread, _mm256_set1_epi32(0x0F)), 12),
                        _mm256_srli_epi32(avx2::both(spread, _mm256_set1_epi32(0x3F00)), 2)),
        _mm256_srli_epi32(avx2::both(spread, _mm256_set1_epi32(0x3F0000)), 16));
    const __m256i sequence =
        avx2::both(_mm256_i32gather_epi32(reinterpret_cast<const int*>(fromUnicode), character, 2),
                   _mm256_set1_epi32(0xFFFF));
    // Not overlong, a pair (lead byte first, so above 0xFF), and one the code page has (a
    // surrogate has none).
    const __m256i written =
        avx2::both(avx2::both(formed, _mm256_cmpgt_epi32(character, _mm256_set1_epi32(0x7FF))),
                   avx2::both(_mm256_cmpgt_epi32(sequence, _mm256_set1_epi32(0xFF)),
                              _mm256_cmpgt_epi32(_mm256_set1_epi32(0xFFFF), sequence)));
    const auto bad = ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(written))) & 0xFFu;
    const size_t count = bad == 0 ? 8 : size_t(__builtin_ctz(bad));
    if (count == 0)
        return 0;
    // Lead byte first, the eight pairs packed to the low halves.
    const __m256i swapped =
        _mm256_or_si256(_mm256_srli_epi32(sequence, 8),
                        _mm256_slli_epi32(avx2::both(sequence, _mm256_set1_epi32(0xFF)), 8));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(swapped, swapped), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    return count;
}
#endif

} // namespace

size_t CodePageConverter::fromUtf8(std::string_view utf8, char* out) const {
    // `to` and the table each in a variable of its own, which no write through `to` can
    // change: else every byte written would have them read again.
    char* to = out;
    const uint16_t* const fromUnicode = fromUnicode_.get();
    const uint8_t* const belowU800 = belowU800_.get();
    const bool avx2 = simd::level() >= simd::Level::Avx2;
    const bool twoByteVectors = belowU800 && avx2, threeByteVectors = !belowU800 && avx2;
#if defined(__SSE2__)
    const bool sse2 = simd::useSse2();
#endif
    for (size_t i = 0, n = utf8.size(); i < n;) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
#if defined(__SSE2__)
            // Sixteen bytes at a time, copied whole and kept up to the first byte above ASCII:
            // a template's runs are a line or so long, too short for a call to pay. Output
            // never outruns input, so the block fits where its bytes came.
            if (sse2 && i + 16 <= n) {
                unsigned kept;
                do {
                    const __m128i v = sse2::load(utf8.data() + i);
                    sse2::store(to, v);
                    const unsigned high = sse2::bitsOf(v);
                    kept = high == 0 ? 16 : unsigned(__builtin_ctz(high));
                    i += kept;
                    to += kept;
                } while (kept == 16 && i + 16 <= n);
                if (kept < 16)
                    continue;
            }
#endif
            const size_t run = asciiRun(utf8.data() + i, n - i);
            std::memcpy(to, utf8.data() + i, run);
            to += run;
            i += run;
            continue;
        }
#if defined(__x86_64__) || defined(__i386__)
        // Runs of two-byte characters (the letters of most single-byte code pages) go sixteen
        // at a time. Each byte takes at most one out, so the block fits where its bytes came.
        // (Tried where four such characters begin it: among characters of mixed lengths, or
        // the two accented letters of a word, a block would take few and cost more than the
        // characters one at a time.)
        if (twoByteVectors && i + 32 <= n && static_cast<unsigned char>(utf8[i]) < 0xE0 &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xE0) == 0xC0 &&
            (static_cast<unsigned char>(utf8[i + 4]) & 0xE0) == 0xC0 &&
            (static_cast<unsigned char>(utf8[i + 6]) & 0xE0) == 0xC0) {
            const size_t count = twoByteCharacters(utf8.data() + i, to, belowU800);
            i += 2 * count;
            to += count;
            if (count > 0)
                continue;
        }
        if (threeByteVectors && i + 24 <= n && static_cast<unsigned char>(utf8[i]) >= 0xE0) {
            const size_t count = threeByteCharacters(utf8.data() + i, to, fromUnicode);
            i += 3 * count;
            to += 2 * count;
            if (count > 0)
                continue;
        }
#endif
        const char32_t ch = nonAsciiAt(utf8, i);
        if (ch >= 0x10000) {
            to = encode(ch, to);
            continue;
        }
        const uint16_t sequence = fromUnicode[ch];
        if (sequence == kNone) {
            *to++ = '?';
            continue;
        }
        if (sequence > 0xFF)
            *to++ = char(sequence >> 8);
        *to++ = char(sequence & 0xFF);
    }
    return size_t(to - out);
}

std::string CodePageConverter::fromUtf8(std::string_view utf8) const {
    std::string out(utf8.size(), '\0');
    out.resize(fromUtf8(utf8, out.data()));
    return out;
}

size_t CodePageConverter::encodedLength(std::string_view utf8) const {
    size_t length = 0;
    for (size_t i = 0, n = utf8.size(); i < n;) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            const size_t run = asciiRun(utf8.data() + i, n - i);
            length += run;
            i += run;
        } else {
            length += encodedLength(nonAsciiAt(utf8, i));
        }
    }
    return length;
}

std::string CodePageConverter::restrict(std::string_view utf8) const {
    return toUtf8(fromUtf8(utf8));
}

} // namespace textfile
