// The text layer's fast paths the tests run: DCIEDIT_SIMD=plain, sse2 or avx2 sets them for the
// whole run (ctest runs the text layer's tests once at each), before any test converts.

#include "textfile/Simd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using textfile::simd::Level;

// The level asked for, if any: plain, sse2, avx2.
const char* asked() { return std::getenv("DCIEDIT_SIMD"); }

bool levelNamed(const char* name, Level& level) {
    for (const auto& [text, named] :
         {std::pair{"plain", Level::Plain}, {"sse2", Level::Sse2}, {"avx2", Level::Avx2}})
        if (std::strcmp(name, text) == 0) {
            level = named;
            return true;
        }
    return false;
}

const bool chosen = [] {
    Level level = textfile::simd::best();
    if (asked() && levelNamed(asked(), level))
        textfile::simd::setLevel(level);
    return true;
}();

} // namespace

TEST(SimdLevel, IsTheOneAskedFor) {
    ASSERT_TRUE(chosen);
    if (!asked())
        GTEST_SKIP() << "DCIEDIT_SIMD is not set: the best level runs";
    Level level = Level::Plain;
    ASSERT_TRUE(levelNamed(asked(), level)) << "DCIEDIT_SIMD=" << asked();
    if (level > textfile::simd::best())
        GTEST_SKIP() << "this processor lacks " << asked();
    EXPECT_EQ(textfile::simd::level(), level);
}
