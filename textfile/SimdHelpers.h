#pragma once

// The few vector operations the converters share, named for what they ask of a block of text:
// sixteen bytes with SSE2 (the code page's runs, the load's measuring and converting), thirty-two
// with AVX2 (the code page's mixed punctuation, compiled for AVX2 alone and called only where the
// processor has it). None reads or writes anything but the block it is given.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace textfile {

#if defined(__SSE2__)
namespace sse2 {

inline __m128i load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline void store(char* to, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); }
inline __m128i bytes(int b) { return _mm_set1_epi8(char(b)); }
// Where a byte is `b`, or masked by `mask` is `value`: -1 there, 0 elsewhere.
inline __m128i equal(__m128i v, int b) { return _mm_cmpeq_epi8(v, bytes(b)); }
inline __m128i maskedEqual(__m128i v, int mask, int value) {
    return equal(_mm_and_si128(v, bytes(mask)), value);
}
// Where a 16-bit lane, masked by `shape`, is `form`: two bytes of UTF-8 at once.
inline __m128i pairs(__m128i v, int shape, int form) {
    return _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(shape))),
                           _mm_set1_epi16(short(form)));
}
// A bit for each byte whose top bit is set.
inline unsigned bitsOf(__m128i v) { return unsigned(_mm_movemask_epi8(v)); }

} // namespace sse2
#endif

#if defined(__x86_64__) || defined(__i386__)
namespace avx2 {

#define DCIEDIT_AVX2 __attribute__((target("avx2,popcnt"), always_inline)) inline

DCIEDIT_AVX2 __m256i load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
DCIEDIT_AVX2 __m256i bytes(int b) { return _mm256_set1_epi8(char(b)); }
DCIEDIT_AVX2 __m256i eq(__m256i v, int b) { return _mm256_cmpeq_epi8(v, bytes(b)); }
// As signed bytes: ASCII is 0..127, continuations 0x80..0xBF lie below -64.
DCIEDIT_AVX2 __m256i above(__m256i v, int b) { return _mm256_cmpgt_epi8(v, bytes(b)); }
DCIEDIT_AVX2 __m256i below(__m256i v, int b) { return _mm256_cmpgt_epi8(bytes(b), v); }
DCIEDIT_AVX2 __m256i both(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
DCIEDIT_AVX2 uint32_t bitsOf(__m256i v) { return uint32_t(_mm256_movemask_epi8(v)); }
// A table of 16 bytes looked up by each byte's low four bits, in each half.
DCIEDIT_AVX2 __m256i lookup(__m256i table, __m256i slot) {
    return _mm256_shuffle_epi8(table, slot);
}
// Where a 16-bit lane, masked by `shape`, is `form`.
DCIEDIT_AVX2 __m256i pairs(__m256i v, int shape, int form) {
    return _mm256_cmpeq_epi16(both(v, _mm256_set1_epi16(short(shape))),
                              _mm256_set1_epi16(short(form)));
}
DCIEDIT_AVX2 __m256i low4(__m256i v) { return both(v, bytes(0x0F)); }
DCIEDIT_AVX2 __m256i high4(__m256i v) { return low4(_mm256_srli_epi16(v, 4)); }

} // namespace avx2
#endif

} // namespace textfile
