#include "textfile/Simd.h"

#include <algorithm>

namespace textfile::simd {
namespace {

// No fast path of the text layer needs more than SSE2.
Level bestHere() {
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
