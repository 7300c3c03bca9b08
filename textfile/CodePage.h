#pragma once

#include <array>
#include <string>
#include <string_view>

namespace textfile {

// The editor's 8-bit text is Windows-1252. Its five undefined bytes map to the C1 controls of
// the same value, so that every byte value survives a round trip through Unicode.
char32_t codePageToUnicode(unsigned char byte);

// Returns the byte for a Unicode character, or '?' where the code page has none.
unsigned char unicodeToCodePage(char32_t ch);

// Every byte's UTF-8 form, fixed at compile time.
struct Utf8Forms {
    unsigned char length[256];
    char bytes[256][3];
};
extern const Utf8Forms kUtf8Forms;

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
// The same into a buffer of at least utf8.size() bytes; returns the length written.
size_t utf8ToCodePage(std::string_view utf8, char* out);

// UTF-8 text with every character the code page cannot hold replaced by '?'. Returns the input
// unchanged where nothing needs replacing.
std::string restrictToCodePage(std::string_view utf8);

// Which bytes of a code page start a double-byte character. Windows-1252 has none; the
// line-break rules are written against this table so that a double-byte code page works too.
struct LeadBytes {
    std::array<bool, 256> isLead{};
    bool any = false;

    static LeadBytes none() { return {}; }
    bool operator()(unsigned char byte) const { return isLead[byte]; }
};

} // namespace textfile
