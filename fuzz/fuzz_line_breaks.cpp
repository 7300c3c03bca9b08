// Properties of the line-break normaliser: every break in the output is a CR LF pair, the
// output holds every non-break byte of the input in order, normalising again changes nothing,
// and the editor's load, whole or in pieces, agrees with normalising and then converting, at
// every level of the fast paths as at the plain one. In a double-byte code page (932) the load,
// whole or in pieces, agrees with a model that keeps each lead byte with the byte after it.

#include "tests/support/WholeText.h"
#include "textfile/CodePage.h"
#include "textfile/EditorText.h"
#include "textfile/LineBreaks.h"
#include "textfile/Simd.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The file as the load writes it back in a double-byte code page: a lead byte with the byte
// after it as they stand, every other CR, LF or CR LF as CR LF.
std::string modelOfTheLoad(const textfile::CodePageConverter& page, const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (page.isLead(c) && i + 1 < bytes.size()) {
            out += bytes.substr(i, 2);
            i += 2;
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
            i += c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        } else {
            out += char(c);
            ++i;
        }
    }
    return out;
}

void checkDoubleByte(const std::string& input, size_t split) {
    static const textfile::CodePageConverter japanese(932);
    textfile::EditorTextConverter converter(japanese);
    const std::string_view first(input.data(), split),
        second(input.data() + split, input.size() - split);
    converter.measure(first);
    converter.measure(second, true);
    converter.rewind();
    std::string pieces(textfile::EditorTextConverter::maxConvertedLength(first.size()) +
                           textfile::EditorTextConverter::maxConvertedLength(second.size()),
                       '\0');
    size_t written = converter.convert(first, pieces.data());
    written += converter.convert(second, pieces.data() + written, true);
    pieces.resize(written);
    const std::string model = modelOfTheLoad(japanese, input);
    if (japanese.fromUtf8(pieces) != model || converter.utf8Length() != written ||
        converter.codePageLength() != model.size())
        std::abort();
}

int checkAtOneLevel(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string once = textfile::normaliseLineBreaks(input);
    for (size_t i = 0; i < once.size(); ++i) {
        if (once[i] == '\r' && (i + 1 >= once.size() || once[i + 1] != '\n'))
            std::abort();
        if (once[i] == '\n' && (i == 0 || once[i - 1] != '\r'))
            std::abort();
    }
    std::string kept, keptOnce;
    for (char c : input)
        if (c != '\r' && c != '\n')
            kept += c;
    for (char c : once)
        if (c != '\r' && c != '\n')
            keptOnce += c;
    if (kept != keptOnce)
        std::abort();
    if (textfile::normaliseLineBreaks(once) != once)
        std::abort();
    // The one-pass form the editor loads with agrees with the two steps.
    size_t codePageLength = 0;
    if (textfile::editorTextFromFileBytes(input, &codePageLength) !=
            textfile::codePageToUtf8(once) ||
        codePageLength != once.size())
        std::abort();
    // Loaded in pieces, split where the first byte says (a CR LF may fall across the split),
    // the text is the same, and measuring foretells its lengths.
    const size_t split = size > 0 ? data[0] % (size + 1) : 0;
    const std::string_view first(input.data(), split), second(input.data() + split, size - split);
    textfile::EditorTextConverter converter;
    converter.measure(first);
    converter.measure(second);
    converter.rewind();
    std::string pieces(textfile::EditorTextConverter::maxConvertedLength(first.size()) +
                           textfile::EditorTextConverter::maxConvertedLength(second.size()),
                       '\0');
    size_t written = converter.convert(first, pieces.data());
    written += converter.convert(second, pieces.data() + written);
    pieces.resize(written);
    if (pieces != textfile::codePageToUtf8(once) || converter.utf8Length() != written ||
        converter.codePageLength() != once.size())
        std::abort();
    checkDoubleByte(input, split);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using textfile::simd::Level;
    for (Level level : {Level::Plain, Level::Sse2, Level::Avx2}) {
        textfile::simd::setLevel(level);
        if (textfile::simd::level() == level)
            checkAtOneLevel(data, size);
    }
    return 0;
}
