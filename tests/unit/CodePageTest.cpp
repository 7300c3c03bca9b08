#include "textfile/CodePage.h"

#include <gtest/gtest.h>

using namespace textfile;

TEST(CodePage, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(utf8ToCodePage(codePageToUtf8(all)), all);
}

TEST(CodePage, HighBytesShowTheirWindows1252Glyphs) {
    EXPECT_EQ(codePageToUtf8("\x80"), "\u20AC");
    EXPECT_EQ(codePageToUtf8("\x9F"), "\u0178");
    EXPECT_EQ(codePageToUtf8("caf\xE9"), "caf\u00E9");
    // The five undefined bytes stand for the C1 controls of their own value.
    EXPECT_EQ(codePageToUnicode(0x81), U'\u0081');
    EXPECT_EQ(codePageToUnicode(0x9D), U'\u009D');
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    struct Case {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"plain", "plain"},
        {"\u20AC and \u00FF", "\u20AC and \u00FF"},
        {"\u4E2D\u6587", "??"},
        {"a\U0001F600b", "a?b"},
        {"\u0100", "?"},
        {"bad \xC3 byte", "bad ? byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restrictToCodePage(c.utf8), c.expected) << c.utf8;
}
