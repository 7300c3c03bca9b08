#include "textfile/EditorText.h"

#include "textfile/LineBreaks.h"

namespace textfile {

std::string editorTextFromFileBytes(std::string_view bytes, size_t* codePageLength,
                                    const LeadBytes& leadBytes) {
    if (leadBytes.any) {
        const std::string normalised = normaliseLineBreaks(std::string(bytes), leadBytes);
        *codePageLength = normalised.size();
        return codePageToUtf8(normalised);
    }
    const size_t n = bytes.size();
    const char* in = bytes.data();
    // First the exact sizes, then the text written straight into its place.
    size_t breaksAdded = 0, highBytes = 0, threeByteForms = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\r') {
            breaksAdded += i + 1 >= n || in[i + 1] != '\n';
        } else if (c == '\n') {
            breaksAdded += i == 0 || in[i - 1] != '\r';
        } else if (c >= 0x80) {
            ++highBytes;
            threeByteForms += codePageToUnicode(c) >= 0x800;
        }
    }
    *codePageLength = n + breaksAdded;
    std::string out(n + breaksAdded + highBytes + threeByteForms, '\0');
    char* to = out.data();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            if (c == '\r') {
                *to++ = '\r';
                *to++ = '\n';
                if (i + 1 < n && in[i + 1] == '\n')
                    ++i;
            } else if (c == '\n') {
                *to++ = '\r';
                *to++ = '\n';
            } else {
                *to++ = char(c);
            }
            continue;
        }
        const char32_t ch = codePageToUnicode(c);
        if (ch < 0x800) {
            *to++ = char(0xC0 | (ch >> 6));
            *to++ = char(0x80 | (ch & 0x3F));
        } else {
            *to++ = char(0xE0 | (ch >> 12));
            *to++ = char(0x80 | ((ch >> 6) & 0x3F));
            *to++ = char(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

} // namespace textfile
