#pragma once

// The level of the text layer's fast paths a unit test run is given: `unit_tests --simd=plain`
// (or sse2, avx2) runs every test at that level, set by a test environment before the first
// test and put back after the last; without it, the best this processor has. ctest runs the
// text layer's tests once at each level.
#include "textfile/Simd.h"

#include <optional>

namespace testsupport {

// The level the run was given, if any; empty when it runs at the best, or when the name was
// none of plain, sse2, avx2 (the run then fails).
std::optional<textfile::simd::Level> askedSimdLevel();
// The name the run was given, as written; empty when none.
const char* askedSimdLevelName();

} // namespace testsupport
