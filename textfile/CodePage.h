#pragma once

#include "textfile/CodePageConverter.h"

#include <string>
#include <string_view>

namespace textfile {

// The code page of the editor's 8-bit text: the one the user's locale gets (LC_ALL, LC_CTYPE,
// LANG), decided at its first use, which the program makes at start-up.
const CodePageConverter& systemCodePage();

// Whole-text conversions between the system code page and the UTF-8 that the editor component
// holds; ASCII, most of any template, a run at a time.
std::string codePageToUtf8(std::string_view bytes);
std::string utf8ToCodePage(std::string_view utf8);
// The same into a buffer of at least utf8.size() bytes (no character takes more bytes in the
// code page than in UTF-8); returns the length written. Nothing past the input is read, and
// nothing past out + utf8.size() written.
size_t utf8ToCodePage(std::string_view utf8, char* out);

// The length of UTF-8 text in the code page.
size_t codePageLength(std::string_view utf8);

// UTF-8 text with every character the code page cannot hold replaced by '?'. Returns the input
// unchanged where nothing needs replacing.
std::string restrictToCodePage(std::string_view utf8);

// The length of the ASCII run at the start of [p, p + n), found sixteen bytes at a time.
size_t asciiRun(const char* p, size_t n);

} // namespace textfile
