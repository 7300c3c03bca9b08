#include "textfile/CodePageConverter.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace textfile;

namespace {

const std::vector<int> kEveryCodePage = {874,  1250, 1251, 1252, 1253, 1254, 1255,
                                         1256, 1257, 1258, 932,  936,  949,  950};

std::string byte(int b) { return std::string(1, char(b)); }

// Every unit a code page has: each byte alone, and in a double-byte one each pair.
std::vector<std::string> everyUnit(const CodePageConverter& page) {
    std::vector<std::string> units;
    for (int b = 0; b < 256; ++b) {
        units.push_back(byte(b));
        for (int trail = 0; page.isLead(static_cast<unsigned char>(b)) && trail < 256; ++trail)
            units.push_back(byte(b) + byte(trail));
    }
    return units;
}

} // namespace

// Open then Save writes every file back as it was: every byte, every pair, and text mixed of
// them at random (malformed pairs, lone lead bytes at the end) comes back unchanged.
TEST(CodePageConverter, EverySequenceComesBackAsItWas) {
    std::mt19937 random(20261217);
    for (int number : kEveryCodePage) {
        const CodePageConverter page(number);
        for (const std::string& unit : everyUnit(page))
            ASSERT_EQ(page.fromUtf8(page.toUtf8(unit)), unit) << number;
        for (int round = 0; round < 200; ++round) {
            std::string text(1 + random() % 64, '\0');
            for (char& c : text)
                c = char(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
            ASSERT_EQ(page.fromUtf8(page.toUtf8(text)), text) << number;
            EXPECT_EQ(page.encodedLength(page.toUtf8(text)), text.size()) << number;
        }
    }
}

// Each unit shows as a character of its own, so that none can be taken for another.
TEST(CodePageConverter, EveryUnitShowsDistinctly) {
    for (int number : kEveryCodePage) {
        const CodePageConverter page(number);
        std::set<std::string> shown;
        size_t units = 0;
        for (const std::string& unit : everyUnit(page)) {
            if (page.isLead(static_cast<unsigned char>(unit[0])) && unit.size() == 1)
                continue; // a lead byte alone is shown as one only at the end
            shown.insert(page.toUtf8(unit));
            ++units;
        }
        EXPECT_EQ(shown.size(), units) << number;
    }
}

TEST(CodePageConverter, TextInEachCodePage) {
    const std::vector<std::tuple<int, std::string, std::string>> texts = {
        {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {1250, "za\xBF\xF3\xB3\xE6", "zażółć"},
        {1253, "\xEA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", "καλημέρα"},
        {1254, "\xF0\xFC\xFE", "ğüş"},
        {1255, "\xF9\xEC\xE5\xED", "שלום"},
        {1256, "\xD3\xE1\xC7\xE3", "سلام"},
        {1257, "\xE0\xE8\xEB", "ąčė"},
        {1258, "\xFE", "₫"},
        {874, "\xCA\xC7\xD1\xCA\xB4\xD5", "สวัสดี"},
        {1252, "caf\xE9 \x80", "café €"},
        {932, "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67", "表示ソフト"},
        {936, "\xC4\xE3\xBA\xC3", "你好"},
        {949, "\xBE\xC8\xB3\xE7", "안녕"},
        {950, "\xB3\x5C\xA5\x5C\xBB\x5C", "許功蓋"}};
    for (const auto& [number, bytes, utf8] : texts) {
        const CodePageConverter page(number);
        EXPECT_EQ(page.toUtf8(bytes), utf8) << number;
        EXPECT_EQ(page.fromUtf8(utf8), bytes) << number;
    }
}

// What a code page cannot show: a byte it leaves undefined, a pair that is none, a lead byte
// alone at the end, a pair standing for the character another pair is written for.
TEST(CodePageConverter, WhatTheCodePageCannotShowIsKeptVisibly) {
    const std::vector<std::tuple<int, std::string, std::string>> kept = {
        {1252, "\x81", "\u0081"},        {1251, "\x98", "\u0098"},
        {1253, "\xAA", "\uF8AA"},        {874, "\xFC", "\uF8FC"},
        {932, "\x80", "\uF880"},         {932, "a\x83", "a\uF883"},
        {932, "\x83\x0A", "\U000F830A"}, {932, "\x87\x90", "\U000F8790"},
        {932, "\x81\xE0", "\u2252"},     {936, "\xA1\x40", "\U000FA140"},
        {950, "\xF9\xF9", "\U000FF9F9"}};
    for (const auto& [number, bytes, utf8] : kept) {
        const CodePageConverter page(number);
        EXPECT_EQ(page.toUtf8(bytes), utf8) << number << " " << bytes;
        EXPECT_EQ(page.fromUtf8(page.toUtf8(bytes)), bytes) << number;
    }
}

// A character the code page lacks is written as "?", and so shown once it has gone in.
TEST(CodePageConverter, CharactersTheCodePageLacksBecomeQuestionMarks) {
    const std::vector<std::tuple<int, std::string, std::string>> restricted = {
        {1251, "Привет é", "Привет ?"},
        {1252, "Привет", "??????"},
        {932, "表示 你好", "表示 ?好"},
        {1253, "\u0080", "?"},
        // A pair's mark whose first byte leads no pair is no pair to write.
        {932, "\U000F0A41", "?"},
        {1252, "\U000F8340", "?"},
        {1251, "😀", "?"}};
    for (const auto& [number, utf8, written] : restricted) {
        const CodePageConverter page(number);
        EXPECT_EQ(page.restrict(utf8), written) << number << " " << utf8;
    }
}

// Runs of letters go through the vector paths many at a time (two-byte ones in a single-byte
// code page, three-byte ones in a double-byte code page); a run must come out as its
// characters do alone, wherever something else breaks it: a character of another length,
// ASCII, one the code page lacks, or malformed UTF-8 of the same lead.
TEST(CodePageConverter, RunsOfLettersConvertAsEachLetterAlone) {
    const std::vector<std::tuple<int, std::string>> alphabets = {
        {1251, "Приветмирщ"}, {1253, "καλημέρα"},  {1252, "àéîõüÿ"}, {932, "表示ソフト漢字"},
        {936, "你好世界"},    {949, "안녕하세요"}, {950, "許功蓋"}};
    const std::string breakers[] = {"",
                                    "a",
                                    "\r\n",
                                    "é",
                                    "\u20AC",
                                    "\u4E2D",
                                    "\u0416",
                                    "\u0394",
                                    "😀",
                                    "\uF883",
                                    "\xE0\x8E\xB1", // U+03B1 overlong
                                    "\xED\xA0\x80", // a surrogate
                                    "\xC0\xAF",
                                    "\xE4\xB8",
                                    "\xE4",
                                    "\xB8",
                                    "\xC3"};
    for (const auto& [number, alphabet] : alphabets) {
        const CodePageConverter page(number);
        std::vector<std::string> letters;
        for (size_t at = 0; at < alphabet.size();) {
            size_t length = 1;
            while (at + length < alphabet.size() && (alphabet[at + length] & 0xC0) == 0x80)
                ++length;
            letters.push_back(alphabet.substr(at, length));
            at += length;
        }
        std::vector<std::string> pieces;
        for (size_t i = 0; i < 40; ++i)
            pieces.push_back(letters[i * 3 % letters.size()]);
        for (size_t length = 0; length <= pieces.size(); ++length) {
            for (size_t at = 0; at <= length; ++at) {
                for (const std::string& breaker : breakers) {
                    std::string utf8, expected;
                    for (size_t i = 0; i < length; ++i) {
                        if (i == at) {
                            utf8 += breaker;
                            expected += page.fromUtf8(breaker);
                        }
                        utf8 += pieces[i];
                        expected += page.fromUtf8(pieces[i]);
                    }
                    if (at == length) {
                        utf8 += breaker;
                        expected += page.fromUtf8(breaker);
                    }
                    ASSERT_EQ(page.fromUtf8(utf8), expected)
                        << number << " " << length << " " << at << " " << breaker;
                    ASSERT_EQ(page.encodedLength(utf8), expected.size()) << number;
                }
            }
        }
    }
}
