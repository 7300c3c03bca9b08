#include "textfile/EditorText.h"

#include "textfile/LineBreaks.h"

#include <cstdint>
#include <cstring>

namespace textfile {
namespace {

// Eight bytes at a time where no byte is above 0x7F and none is CR or LF: most of a template
// file is such text, and it goes through unchanged.
constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;

constexpr bool hasByte(uint64_t word, unsigned char byte) {
    const uint64_t x = word ^ (kOnes * byte);
    return ((x - kOnes) & ~x & kHighs) != 0;
}

bool plainWord(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & kHighs) == 0 && !hasByte(word, '\r') && !hasByte(word, '\n');
}

} // namespace

void EditorTextConverter::measure(std::string_view piece) {
    const char* in = piece.data();
    const size_t n = piece.size();
    size_t i = 0;
    for (; i < n; ++i) {
        if (i + 8 <= n && !afterCR_ && plainWord(in + i)) {
            utf8Length_ += 8;
            codePageLength_ += 8;
            i += 7;
            continue;
        }
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\n' && afterCR_) {
            afterCR_ = false; // the second half of a CR LF, already counted
            continue;
        }
        afterCR_ = c == '\r';
        if (c == '\r' || c == '\n') {
            utf8Length_ += 2;
            codePageLength_ += 2;
        } else {
            utf8Length_ += utf8LengthOf(c);
            codePageLength_ += 1;
        }
    }
}

size_t EditorTextConverter::convert(std::string_view piece, char* out) {
    const char* in = piece.data();
    const size_t n = piece.size();
    char* to = out;
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 <= n && !afterCR_ && plainWord(in + i)) {
            std::memcpy(to, in + i, 8);
            to += 8;
            i += 7;
            continue;
        }
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\n' && afterCR_) {
            afterCR_ = false;
            continue;
        }
        afterCR_ = c == '\r';
        if (c == '\r' || c == '\n') {
            *to++ = '\r';
            *to++ = '\n';
        } else {
            to = writeUtf8Of(c, to);
        }
    }
    return size_t(to - out);
}

std::string editorTextFromFileBytes(std::string_view bytes, size_t* codePageLength,
                                    const LeadBytes& leadBytes) {
    if (leadBytes.any) {
        const std::string normalised = normaliseLineBreaks(std::string(bytes), leadBytes);
        *codePageLength = normalised.size();
        return codePageToUtf8(normalised);
    }
    EditorTextConverter converter;
    converter.measure(bytes);
    *codePageLength = converter.codePageLength();
    // Measured exactly, so written straight into its place.
    std::string out(converter.utf8Length(), '\0');
    converter.rewind();
    converter.convert(bytes, out.data());
    return out;
}

} // namespace textfile
