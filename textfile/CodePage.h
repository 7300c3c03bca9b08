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

// Whole-text conversions between the code page and the UTF-8 that the editor component holds.
std::string codePageToUtf8(std::string_view bytes);
std::string utf8ToCodePage(std::string_view utf8);
// The same into a buffer of at least utf8.size() bytes; returns the length written.
size_t utf8ToCodePage(std::string_view utf8, char* out);

bool isAscii(std::string_view text);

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
