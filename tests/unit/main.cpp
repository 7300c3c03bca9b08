// The unit tests' entry point: Google Test's, with the level of the text layer's fast paths
// taken from the command line and set by a test environment (SimdLevelEnvironment.h).
#include "SimdLevelEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace {

using textfile::simd::Level;

const char* givenName = nullptr;

class SimdLevelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (givenName) {
            ASSERT_TRUE(testsupport::askedSimdLevel()) << "--simd=" << givenName;
        }
        if (const auto level = testsupport::askedSimdLevel())
            textfile::simd::setLevel(*level);
    }
    void TearDown() override { textfile::simd::setLevel(textfile::simd::best()); }
};

} // namespace

std::optional<Level> testsupport::askedSimdLevel() {
    if (!givenName)
        return std::nullopt;
    for (const auto& [name, level] :
         {std::pair{"plain", Level::Plain}, {"sse2", Level::Sse2}, {"avx2", Level::Avx2}})
        if (std::strcmp(givenName, name) == 0)
            return level;
    return std::nullopt;
}

const char* testsupport::askedSimdLevelName() { return givenName ? givenName : ""; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    constexpr std::string_view kFlag = "--simd=";
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with(kFlag))
            givenName = argv[i] + kFlag.size();
    ::testing::AddGlobalTestEnvironment(new SimdLevelEnvironment);
    return RUN_ALL_TESTS();
}
