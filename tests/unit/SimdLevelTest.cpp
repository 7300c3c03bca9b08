// The run is at the level of the text layer's fast paths it was given (--simd=), unless this
// processor lacks it.
#include "SimdLevelEnvironment.h"

#include <gtest/gtest.h>

TEST(SimdLevel, IsTheOneAskedFor) {
    const auto asked = testsupport::askedSimdLevel();
    if (!asked)
        GTEST_SKIP() << "no --simd= given: the best level runs";
    if (*asked > textfile::simd::best())
        GTEST_SKIP() << "this processor lacks " << testsupport::askedSimdLevelName();
    EXPECT_EQ(textfile::simd::level(), *asked);
}
