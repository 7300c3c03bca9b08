#pragma once

#include <string>
#include <string_view>

namespace textfile {

// The editor's 8-bit text is Windows-1252. Its five undefined bytes map to the C1 controls of
// the same value, so that every byte value survives a round trip through Unicode.
char32_t codePageToUnicode(unsigned char byte);

// Returns the byte for a Unicode character, or '?' where the code page has none.
unsigned char unicodeToCodePage(char32_t ch);

// 0x80..0x9F of Windows-1252; the undefined ones (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to themselves.
inline constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t unicodeOf(int byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t(byte);
}

// Every byte's UTF-8 form, made at compile time, so that the tables built from it are too.
struct Utf8Forms {
    unsigned char length[256];
    char bytes[256][3];
};

constexpr Utf8Forms buildUtf8Forms() {
    Utf8Forms forms{};
    for (int b = 0; b < 256; ++b) {
        const char32_t ch = unicodeOf(b);
        if (ch < 0x80) {
            forms.length[b] = 1;
            forms.bytes[b][0] = char(ch);
        } else if (ch < 0x800) {
            forms.length[b] = 2;
            forms.bytes[b][0] = char(0xC0 | (ch >> 6));
            forms.bytes[b][1] = char(0x80 | (ch & 0x3F));
        } else {
            forms.length[b] = 3;
            forms.bytes[b][0] = char(0xE0 | (ch >> 12));
            forms.bytes[b][1] = char(0x80 | ((ch >> 6) & 0x3F));
            forms.bytes[b][2] = char(0x80 | (ch & 0x3F));
        }
    }
    return forms;
}

inline constexpr Utf8Forms kUtf8Forms = buildUtf8Forms();

// One byte's UTF-8 form: its length (1 to 3), and writing it at `to`, returning the end.
// Inline, since whole files go through them a byte at a time.
inline size_t utf8LengthOf(unsigned char byte) { return kUtf8Forms.length[byte]; }
inline char* writeUtf8Of(unsigned char byte, char* to) {
    if (byte < 0x80) {
        *to = char(byte);
        return to + 1;
    }
    for (int k = 0; k < kUtf8Forms.length[byte]; ++k)
        *to++ = kUtf8Forms.bytes[byte][k];
    return to;
}

// Whole-text conversions between the code page and the UTF-8 that the editor component holds.
std::string codePageToUtf8(std::string_view bytes);
std::string utf8ToCodePage(std::string_view utf8);
// The same into a buffer of at least utf8.size() bytes (one byte a character, and a character is
// at least one byte of UTF-8); returns the length written. Nothing past the input is read, and
// nothing past out + utf8.size() written.
size_t utf8ToCodePage(std::string_view utf8, char* out);

// The characters of UTF-8 text, one a byte of the code page: its bytes that start one (a stray
// continuation byte counts for none).
size_t characterCount(std::string_view utf8);

// UTF-8 text with every character the code page cannot hold replaced by '?'. Returns the input
// unchanged where nothing needs replacing.
std::string restrictToCodePage(std::string_view utf8);

} // namespace textfile
