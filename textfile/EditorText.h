#pragma once

#include "textfile/CodePage.h"

#include <string>
#include <string_view>

namespace textfile {

// The text as the editor holds it, from a file's bytes: every line break made CR LF and every
// byte in its UTF-8 form, in one pass and one allocation, as loading a large file wants.
// Equal to codePageToUtf8(normaliseLineBreaks(bytes)). `codePageLength` receives the length
// of the normalised text in the code page.
std::string editorTextFromFileBytes(std::string_view bytes, size_t* codePageLength,
                                    const LeadBytes& leadBytes = LeadBytes::none());

} // namespace textfile
