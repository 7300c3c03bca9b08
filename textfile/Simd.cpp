/*
 * Settles the highest level once, from processor and build, and caps later requests at it.
 */
#include "textfile/Simd.h"

#include <algorithm>

namespace textfile::simd {
namespace {

Level bestHere() {
#if defined(__x86_64__) || defined(__i386__)
    // Asked at run time, since AVX2 functions are compiled by target attribute whatever the build
    // assumes.
    if (__builtin_cpu_supports("avx2"))
        return Level::Avx2;
#endif
#if defined(__SSE2__)
    return Level::Sse2;
#else
    return Level::Plain;
#endif
}

} // namespace

Level best() {
    static const Level here = bestHere();
    return here;
}

void setLevel(Level wanted) { levelInUse() = std::min(wanted, best()); }

} // namespace textfile::simd
