#include "textfile/Simd.h"

#include "textfile/MixedUtf8.h"

#include <algorithm>

namespace textfile::simd {
namespace {

Level bestHere() {
    if (canConvertMixedBlocks())
        return Level::Avx2;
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
