// Properties of the code page: decoding bytes to UTF-8 and encoding back gives every byte;
// any input taken as UTF-8 comes out restricted to characters the code page holds, and
// restricting twice changes nothing.

#include "textfile/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (textfile::utf8ToCodePage(textfile::codePageToUtf8(bytes)) != bytes)
        std::abort();
    const std::string restricted = textfile::restrictToCodePage(bytes);
    if (textfile::restrictToCodePage(restricted) != restricted)
        std::abort();
    const std::string encoded = textfile::utf8ToCodePage(restricted);
    if (textfile::codePageToUtf8(encoded) != restricted)
        std::abort();
    return 0;
}
