// Properties of the code page: decoding bytes to UTF-8 and encoding back gives every byte;
// any input taken as UTF-8 comes out restricted to characters the code page holds, and
// restricting twice changes nothing; and no character spans an ASCII byte, so converting the
// parts on either side of one gives the whole, however the fast paths cut the whole. Each level
// of the fast paths gives what the plain one gives. The converter's own properties hold in a
// second single-byte code page (1251) and in a double-byte one (932) as well.

#include "textfile/CodePage.h"
#include "textfile/CodePageConverter.h"
#include "textfile/Simd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void checkConverter(const textfile::CodePageConverter& page, const std::string& bytes) {
    const std::string utf8 = page.toUtf8(bytes);
    if (page.fromUtf8(utf8) != bytes || page.encodedLength(utf8) != bytes.size())
        std::abort();
    const std::string restricted = page.restrict(bytes);
    if (page.restrict(restricted) != restricted ||
        page.toUtf8(page.fromUtf8(restricted)) != restricted)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    using textfile::simd::Level;
    const auto converted = [&] {
        return textfile::codePageToUtf8(bytes) + '\0' + textfile::utf8ToCodePage(bytes) + '\0' +
               textfile::restrictToCodePage(bytes);
    };
    static const textfile::CodePageConverter cyrillic(1251), japanese(932);
    const auto convertedByEach = [&] {
        return converted() + '\0' + cyrillic.fromUtf8(bytes) + '\0' + japanese.fromUtf8(bytes);
    };
    textfile::simd::setLevel(Level::Plain);
    const std::string plain = convertedByEach();
    for (Level level : {Level::Sse2, Level::Avx2}) {
        textfile::simd::setLevel(level);
        if (textfile::simd::level() == level && convertedByEach() != plain)
            std::abort();
    }
    textfile::simd::setLevel(textfile::simd::best());
    checkConverter(cyrillic, bytes);
    checkConverter(japanese, bytes);
    if (textfile::utf8ToCodePage(textfile::codePageToUtf8(bytes)) != bytes)
        std::abort();
    const std::string restricted = textfile::restrictToCodePage(bytes);
    if (textfile::restrictToCodePage(restricted) != restricted)
        std::abort();
    const std::string encoded = textfile::utf8ToCodePage(restricted);
    if (textfile::codePageToUtf8(encoded) != restricted)
        std::abort();
    const auto ascii = std::find_if(bytes.begin() + std::ptrdiff_t(size / 2), bytes.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const size_t cut = size_t(ascii - bytes.begin());
    if (cut < size &&
        textfile::utf8ToCodePage(bytes) != textfile::utf8ToCodePage(bytes.substr(0, cut)) +
                                               textfile::utf8ToCodePage(bytes.substr(cut)))
        std::abort();
    return 0;
}
