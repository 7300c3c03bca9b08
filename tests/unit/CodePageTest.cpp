#include "textfile/CodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using namespace textfile;

TEST(CodePage, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(utf8ToCodePage(codePageToUtf8(all)), all);
}

// The tests run in the C locale, whose code page is Windows-1252.
TEST(CodePage, HighBytesShowTheirWindows1252Glyphs) {
    EXPECT_EQ(systemCodePage().number(), 1252);
    EXPECT_EQ(codePageToUtf8("\x80"), "\u20AC");
    EXPECT_EQ(codePageToUtf8("\x9F"), "\u0178");
    EXPECT_EQ(codePageToUtf8("caf\xE9"), "caf\u00E9");
    // The five undefined bytes stand for the C1 controls of their own value.
    EXPECT_EQ(codePageToUtf8("\x81"), "\u0081");
    EXPECT_EQ(codePageToUtf8("\x9D"), "\u009D");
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
        // C1 controls among the upper half's letters: only the five the code page keeps.
        {"\u00E9\u00E9\u00E9\u0080\u0081\u00E9\u009F\u00E9\u00E9",
         "\u00E9\u00E9\u00E9?\u0081\u00E9?\u00E9\u00E9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restrictToCodePage(c.utf8), c.expected) << c.utf8;
}

// Letters are converted several at a time; a run of them must come out the same whatever
// stands next to it and wherever the run breaks.
TEST(CodePage, RunsOfLettersConvertWhateverBreaksThem) {
    struct Breaker {
        const char* utf8;
        const char* expected;
    } breakers[] = {
        {"", ""},           {"a", "a"},      {"\r\n", "\r\n"},
        {"\u20AC", "\x80"}, {"\u4E2D", "?"}, {"\xC3x", "?x"}, // a lead without its continuation
        {"\xA9", "?"},                                        // a continuation without its lead
        {"\xC3", "?"}, // a lead cut off by the next letter or the end
    };
    // The upper half alone (lead C2 or C3), and two-byte letters with other leads among it.
    const std::string alphabets[] = {"\xA0\xE9\xFF\xC0\xBF\xDF\xE0\xA1",
                                     "\xE9\x8A\x83\x9C\xFC\x88\x9F\xC5"};
    for (const std::string& alphabet : alphabets) {
        std::string run;
        for (int i = 0; i < 41; ++i)
            run += alphabet[size_t(i) * 5 % alphabet.size()];
        for (size_t length = 0; length <= run.size(); ++length) {
            for (size_t at = 0; at <= length; at += 3) {
                for (const Breaker& b : breakers) {
                    const std::string before = run.substr(0, at),
                                      after = run.substr(at, length - at);
                    const std::string utf8 =
                        codePageToUtf8(before) + b.utf8 + codePageToUtf8(after);
                    const std::string expected = before + b.expected + after;
                    ASSERT_EQ(utf8ToCodePage(utf8), expected)
                        << length << " " << at << " " << b.utf8;
                }
            }
        }
    }
}

// Mixed characters of one to three bytes are converted a block at a time; each must come out
// as it does alone, wherever it stands in a block and whatever stands beside it.
TEST(CodePage, MixedCharactersConvertAsEachDoesAlone) {
    std::vector<std::string> pieces;
    pieces.reserve(256);
    for (int b = 0; b < 256; ++b)
        pieces.push_back(codePageToUtf8(std::string(1, char(b))));
    const char* const others[] = {
        // Characters the code page lacks, of the same leads and hashes as those it has.
        "\u0080", "\u0082", "\u009E", "\u0151", "\u0161", "\u0193", "\u02C7", "\u02DD", "\u2000",
        "\u201B", "\u203B", "\u20AD", "\u2121", "\u2123", "\u3042", "\uFFFF", "\xE0\x80\xAF",
        "\xED\xA0\x80", // an overlong form, a surrogate
        // Malformed, each ending where it stands: a lead cut short, an overlong two-byte form,
        // four bytes, a byte no character starts with.
        "\xC3", "\xE2\x82", "\xC0\xAF", "\xF0\x9F\x98\x80", "\xFF"};
    const size_t plain = pieces.size();
    pieces.insert(pieces.end(), std::begin(others), std::end(others));
    uint32_t random = 12345;
    const auto next = [&](size_t below) {
        random = random * 1103515245u + 12345u;
        return size_t(random >> 8) % below;
    };
    for (int text = 0; text < 3000; ++text) {
        std::string utf8, expected;
        for (size_t count = next(120); count > 0; --count) {
            // Mostly the code page's punctuation and symbols, the mixed characters, with ASCII,
            // the rest, and runs of the upper half's letters (16 go at once) among them.
            const size_t roll = next(10);
            const std::string& piece = roll < 5   ? pieces[0x80 + next(32)]
                                       : roll < 7 ? pieces[plain + next(std::size(others))]
                                       : roll < 8 ? pieces[next(0x80)]
                                                  : pieces[next(plain)];
            for (size_t letters = roll == 9 ? next(40) : 0; letters > 0; --letters) {
                const std::string& letter = pieces[0xA0 + next(0x60)];
                utf8 += letter;
                expected += utf8ToCodePage(letter);
            }
            utf8 += piece;
            expected += utf8ToCodePage(piece);
        }
        ASSERT_EQ(utf8ToCodePage(utf8), expected) << text;
    }
}
