#include "textfile/LineBreaks.h"
#include "support/WholeText.h"
#include "textfile/EditorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace textfile;
using namespace std::string_literals;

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

TEST(EditorText, OnePassEqualsNormalisingThenConverting) {
    for (const std::string& bytes : {std::string(), std::string("a\nb\r\x80\r\n\xE9\n\r"),
                                     std::string("\r"), std::string("\n\n\x9F")}) {
        size_t length = 0;
        EXPECT_EQ(editorTextFromFileBytes(bytes, &length),
                  codePageToUtf8(normaliseLineBreaks(bytes)));
        EXPECT_EQ(length, normaliseLineBreaks(bytes).size());
    }
}

// What the load makes of a file read in two pieces, and the lengths its measuring foretold.
struct Loaded {
    std::string text;
    size_t utf8Length, codePageLength;
};
Loaded loadInTwoPieces(const std::string& first, const std::string& second) {
    EditorTextConverter converter;
    converter.measure(first);
    converter.measure(second);
    converter.rewind();
    std::string out(EditorTextConverter::maxConvertedLength(first.size()) +
                        EditorTextConverter::maxConvertedLength(second.size()),
                    '\0');
    size_t written = converter.convert(first, out.data());
    written += converter.convert(second, out.data() + written);
    out.resize(written);
    return {out, converter.utf8Length(), converter.codePageLength()};
}

// A file loads a piece at a time: a break split between two pieces is still one break, and an
// ASCII run of eight bytes or more next to a break or a high byte keeps both.
TEST(EditorText, PiecesJoinAsTheWhole) {
    struct Case {
        std::string first, second;
    } cases[] = {
        {"a\r", "\nb"},       // CR LF across the split
        {"a\r", "\rb"},       // two lone CRs
        {"abcdefgh\r", "\n"}, // a whole word, then the break
        {"abcdefg\xE9", "hijklmnop\n"},
        {"", "12345678\r\n12345678\n\r"},
    };
    for (const Case& c : cases) {
        const std::string whole = c.first + c.second;
        const Loaded loaded = loadInTwoPieces(c.first, c.second);
        EXPECT_EQ(loaded.text, codePageToUtf8(normaliseLineBreaks(whole))) << whole;
        EXPECT_EQ(loaded.utf8Length, loaded.text.size()) << whole;
        EXPECT_EQ(loaded.codePageLength, normaliseLineBreaks(whole).size()) << whole;
    }
}

std::string everyByte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

// The load takes sixteen bytes at a time: every kind of break and high byte, at every place
// around a block's edge and a piece's, comes out as normalising and converting give it.
TEST(EditorText, BreaksAndHighBytesAnywhereInLongTexts) {
    const std::string specials[] = {"\r\n",           "\r",     "\n",   "\n\r",
                                    "\r\r\n",         "\x80",   "\x9F", "\xE9",
                                    "\xE9\x80\x9F\r", "\x80\n", "\0"s,  everyByte()};
    // Among ASCII, and among the code page's upper half, which goes sixteen bytes at a time.
    std::string upperHalf;
    for (int b = 0xA0; b < 0x100; ++b)
        upperHalf += char(b);
    for (const std::string& filler : {"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH"s, upperHalf}) {
        for (const std::string& special : specials) {
            for (size_t at = 0; at <= 36; ++at) {
                const std::string whole = filler.substr(0, at) + special + filler + special + "\r";
                const std::string expected = codePageToUtf8(normaliseLineBreaks(whole));
                for (size_t split :
                     {size_t(0), size_t(15), size_t(16), size_t(17), at, at + 1, whole.size()}) {
                    const std::string first = whole.substr(0, std::min(split, whole.size()));
                    const Loaded loaded = loadInTwoPieces(first, whole.substr(first.size()));
                    ASSERT_EQ(loaded.text, expected) << at << " " << split;
                    ASSERT_EQ(loaded.utf8Length, loaded.text.size()) << at << " " << split;
                    ASSERT_EQ(loaded.codePageLength, normaliseLineBreaks(whole).size())
                        << at << " " << split;
                }
            }
        }
    }
}

// Counting goes sixteen bytes at a time in small counters: long runs of what counts most must
// still be counted whole.
TEST(EditorText, LongRunsAreMeasuredWhole) {
    for (const std::string& unit : {"\x80"s, "\r\n"s, "\n"s, "\r"s, "\x80\r"s}) {
        std::string bytes;
        while (bytes.size() < 100000)
            bytes += unit;
        EditorTextConverter converter;
        converter.measure(bytes);
        EXPECT_EQ(converter.utf8Length(), codePageToUtf8(normaliseLineBreaks(bytes)).size());
        EXPECT_EQ(converter.codePageLength(), normaliseLineBreaks(bytes).size());
    }
}

// In a double-byte code page a lead byte takes the byte after it, so that a CR or LF after it
// is no line break and is written back as it was; the same whichever way the file is cut into
// pieces, a lone lead byte at the end included.
TEST(EditorText, ALeadByteKeepsTheByteAfterIt) {
    const CodePageConverter japanese(932);
    const std::string file = "ab\x83\x0a"
                             "cd\r\nef\x95\r\n\x83";
    const std::string saved = "ab\x83\x0a"
                              "cd\r\nef\x95\r\r\n\x83";
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        EditorTextConverter converter(japanese);
        const std::string first = file.substr(0, cut), second = file.substr(cut);
        converter.measure(first);
        converter.measure(second, true);
        converter.rewind();
        std::string out(EditorTextConverter::maxConvertedLength(first.size()) +
                            EditorTextConverter::maxConvertedLength(second.size()),
                        '\0');
        size_t written = converter.convert(first, out.data());
        written += converter.convert(second, out.data() + written, true);
        out.resize(written);
        EXPECT_EQ(out, "ab\U000F830Acd\r\nef\U000F950D\r\n\uF883") << cut;
        EXPECT_EQ(converter.utf8Length(), out.size()) << cut;
        EXPECT_EQ(converter.codePageLength(), saved.size()) << cut;
        EXPECT_EQ(japanese.fromUtf8(out), saved) << cut;
    }
}

// Runs of pairs are measured and converted several at a time; each unit of a double-byte
// code page must come out as it does alone, whatever its neighbours: pairs of every length of
// UTF-8 (an undefined one shown as its mark), pairs whose trail is ASCII, a CR or an LF,
// single bytes, wherever a run starts and ends.
TEST(EditorText, RunsOfPairsConvertAsEachUnitAlone) {
    for (const int number : {932, 936, 949, 950}) {
        const CodePageConverter page(number);
        std::vector<std::string> pairs, singles = {"a", " ", "\x80", "\xA5", "\xFF"};
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x00; page.isLead(static_cast<unsigned char>(lead)) && trail < 256;
                 trail += 7)
                pairs.push_back({char(lead), char(trail)});
        singles.erase(std::remove_if(singles.begin(), singles.end(),
                                     [&](const std::string& s) {
                                         return page.isLead(static_cast<unsigned char>(s[0]));
                                     }),
                      singles.end());
        std::mt19937 random(20261217);
        const auto next = [&](size_t below) { return size_t(random()) % below; };
        for (int text = 0; text < 300; ++text) {
            std::string bytes, expected;
            for (size_t count = next(80); count > 0; --count) {
                const std::string& unit =
                    next(8) == 0 ? singles[next(singles.size())] : pairs[next(pairs.size())];
                bytes += unit;
                expected += page.toUtf8(unit);
            }
            EditorTextConverter converter(page);
            converter.measure(bytes, true);
            converter.rewind();
            std::string out(EditorTextConverter::maxConvertedLength(bytes.size()), '\0');
            out.resize(converter.convert(bytes, out.data(), true));
            ASSERT_EQ(out, expected) << number << " " << text;
            ASSERT_EQ(converter.utf8Length(), expected.size()) << number << " " << text;
            ASSERT_EQ(converter.codePageLength(), bytes.size()) << number << " " << text;
        }
    }
}
