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

// Walks a piece as both passes see it: eight plain bytes at a time, each line break once (a
// CR LF, or a CR ending the previous piece and the LF starting this one, is one break), and
// every other byte alone. One walk for both, so that the measured length is the written one.
template <class Plain, class Break, class Byte>
void walk(std::string_view piece, bool& afterCR, Plain plain, Break lineBreak, Byte byte) {
    const char* in = piece.data();
    const size_t n = piece.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 <= n && !afterCR && plainWord(in + i)) {
            plain(in + i);
            i += 7;
            continue;
        }
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == '\n' && afterCR) {
            afterCR = false; // the second half of a CR LF
            continue;
        }
        afterCR = c == '\r';
        if (c == '\r' || c == '\n')
            lineBreak();
        else
            byte(c);
    }
}

} // namespace

void EditorTextConverter::measure(std::string_view piece) {
    walk(
        piece, afterCR_,
        [this](const char*) {
            utf8Length_ += 8;
            codePageLength_ += 8;
        },
        [this] {
            utf8Length_ += 2;
            codePageLength_ += 2;
        },
        [this](unsigned char c) {
            utf8Length_ += utf8LengthOf(c);
            codePageLength_ += 1;
        });
}

size_t EditorTextConverter::convert(std::string_view piece, char* out) {
    char* to = out;
    walk(
        piece, afterCR_,
        [&to](const char* eight) {
            std::memcpy(to, eight, 8);
            to += 8;
        },
        [&to] {
            *to++ = '\r';
            *to++ = '\n';
        },
        [&to](unsigned char c) { to = writeUtf8Of(c, to); });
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
