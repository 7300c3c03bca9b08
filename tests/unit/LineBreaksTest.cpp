#include "textfile/EditorText.h"
#include "textfile/LineBreaks.h"

#include <gtest/gtest.h>

using namespace textfile;

TEST(LineBreaks, EveryBreakBecomesCrLf) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a\r\nb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"}, // LF CR is two breaks: three lines
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n", "\r\n\r\n"},
        {"end\r", "end\r\n"},
        {"end\r\n", "end\r\n"},
        {std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseLineBreaks(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(LineBreaks, NormalisingTwiceChangesNothing) {
    const std::string once = normaliseLineBreaks("x\ny\rz\n\r\r\n");
    EXPECT_EQ(normaliseLineBreaks(once), once);
}

TEST(LineBreaks, ALeadByteTakesTheNextByteAlong) {
    LeadBytes doubleByte;
    for (int b = 0x81; b <= 0x9F; ++b)
        doubleByte.isLead[b] = true;
    doubleByte.any = true;
    // 0x81 0x0A is one character, not a break; the lone LF after it is one.
    EXPECT_EQ(normaliseLineBreaks("\x81\n\n", doubleByte), "\x81\n\r\n");
    EXPECT_EQ(normaliseLineBreaks("\x81\r", doubleByte), "\x81\r");
    // A lead byte at the very end has nothing to take.
    EXPECT_EQ(normaliseLineBreaks("a\n\x81", doubleByte), "a\r\n\x81");
    // Without lead bytes the same bytes are two breaks.
    EXPECT_EQ(normaliseLineBreaks("\x81\n\n"), "\x81\r\n\r\n");
}

TEST(EditorText, OnePassEqualsNormalisingThenConverting) {
    for (const std::string& bytes : {std::string(), std::string("a\nb\r\x80\r\n\xE9\n\r"),
                                     std::string("\r"), std::string("\n\n\x9F")}) {
        size_t length = 0;
        EXPECT_EQ(editorTextFromFileBytes(bytes, &length), codePageToUtf8(normaliseLineBreaks(bytes)));
        EXPECT_EQ(length, normaliseLineBreaks(bytes).size());
    }
}

// A file loads a piece at a time: a break split between two pieces is still one break, and an
// ASCII run of eight bytes or more next to a break or a high byte keeps both.
TEST(EditorText, PiecesJoinAsTheWhole) {
    struct Case {
        std::string first, second;
    } cases[] = {
        {"a\r", "\nb"},           // CR LF across the split
        {"a\r", "\rb"},           // two lone CRs
        {"abcdefgh\r", "\n"},     // a whole word, then the break
        {"abcdefg\xE9", "hijklmnop\n"},
        {"", "12345678\r\n12345678\n\r"},
    };
    for (const Case& c : cases) {
        const std::string whole = c.first + c.second;
        EditorTextConverter converter;
        converter.measure(c.first);
        converter.measure(c.second);
        converter.rewind();
        std::string out(EditorTextConverter::maxConvertedLength(whole.size()), '\0');
        size_t written = converter.convert(c.first, out.data());
        written += converter.convert(c.second, out.data() + written);
        out.resize(written);
        EXPECT_EQ(out, codePageToUtf8(normaliseLineBreaks(whole))) << whole;
        EXPECT_EQ(converter.utf8Length(), written) << whole;
        EXPECT_EQ(converter.codePageLength(), normaliseLineBreaks(whole).size()) << whole;
    }
}
