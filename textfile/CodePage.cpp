/*
 * Converts whole texts between UTF-8 and the locale's code page through one shared converter.
 * Decoding and restricting first measure the leading ASCII run, and copy the text as it stands
 * when that run covers it all. The converter calls asciiRun in turn for runs inside mixed text.
 */
#include "textfile/CodePage.h"

#include "textfile/LocaleCodePage.h"
#include "textfile/Simd.h"
#include "textfile/SimdHelpers.h"

#include <cstdint>
#include <cstring>

namespace textfile {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080u; // each byte's top bit, set above ASCII

} // namespace

const CodePageConverter& systemCodePage() {
    static const CodePageConverter page(codePageOfLocale(characterTypeLocale()));
    return page;
}

size_t asciiRun(const char* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const bool sse2 = simd::useSse2();
    for (; sse2 && i + 16 <= n; i += 16) {
        const unsigned high = sse2::bitsOf(sse2::load(p + i));
        // Bit k stands for byte k, so the lowest set bit is the distance to the first byte above
        // ASCII: 0x0008 gives i + 3.
        if (high != 0)
            return i + unsigned(__builtin_ctz(high));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & kHighBits)
            break;
    }
    // Takes the last bytes, fewer than eight, or finds the exact byte in the word that stopped the
    // loop above.
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

std::string codePageToUtf8(std::string_view bytes) {
    if (asciiRun(bytes.data(), bytes.size()) == bytes.size())
        return std::string(bytes);
    return systemCodePage().toUtf8(bytes);
}

size_t utf8ToCodePage(std::string_view utf8, char* out) {
    return systemCodePage().fromUtf8(utf8, out);
}

std::string utf8ToCodePage(std::string_view utf8) {
    std::string out(utf8.size(), '\0');
    out.resize(utf8ToCodePage(utf8, out.data()));
    return out;
}

size_t codePageLength(std::string_view utf8) {
    if (!systemCodePage().doubleByte()) {
        // One byte a character: the bytes that start one.
        size_t count = 0;
        // Continuation bytes, 10xxxxxx, are skipped: C3 A9 counts once.
        for (char c : utf8)
            count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return count;
    }
    return systemCodePage().encodedLength(utf8);
}

std::string restrictToCodePage(std::string_view utf8) {
    if (asciiRun(utf8.data(), utf8.size()) == utf8.size())
        return std::string(utf8);
    return systemCodePage().restrict(utf8);
}

} // namespace textfile
