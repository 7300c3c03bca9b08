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
    size_t breaksAdded = 0, utf8Length = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\r')
            breaksAdded += i + 1 >= n || in[i + 1] != '\n';
        else if (c == '\n')
            breaksAdded += i == 0 || in[i - 1] != '\r';
        utf8Length += utf8LengthOf(c);
    }
    *codePageLength = n + breaksAdded;
    std::string out(utf8Length + breaksAdded, '\0');
    char* to = out.data();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\r' || c == '\n') {
            *to++ = '\r';
            *to++ = '\n';
            if (c == '\r' && i + 1 < n && in[i + 1] == '\n')
                ++i;
        } else {
            to = writeUtf8Of(c, to);
        }
    }
    return out;
}

} // namespace textfile
