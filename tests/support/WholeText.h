#pragma once

// The text layer's load, save and conversion for a whole text at once, as the tests, the
// fuzzers, the benchmarks and the command-line tools want them; the program itself goes a
// piece at a time.
#include "textfile/CodePage.h"
#include "textfile/EditorText.h"
#include "textfile/FileIdentity.h"
#include "textfile/TemplateFile.h"

#include <string>
#include <string_view>

namespace textfile {

// Takes the editor's text into one string.
class StringSink : public EditorTextSink {
public:
    void reserve(size_t length) override { text.reserve(length); }
    void append(const char* utf8, size_t length) override { text.append(utf8, length); }
    std::string text;
};

// The whole file as the editor would hold it (see loadTemplateFile): its bytes with every line
// break made CR LF, in UTF-8. `whole`, when given, tells whether all of the file was read.
inline std::string readTemplateFileForEditor(const std::string& path, size_t capacity,
                                             bool* whole = nullptr) {
    StringSink sink;
    const bool wholly = loadTemplateFile(path, capacity, sink);
    if (whole)
        *whole = wholly;
    return std::move(sink.text);
}

// The same text in the code page.
inline std::string readTemplateFile(const std::string& path, size_t capacity) {
    return utf8ToCodePage(readTemplateFileForEditor(path, capacity));
}

// Saves bytes of the code page as the whole file, as a new text (no file was opened under its
// name).
inline void writeTemplateFile(const std::string& path, std::string_view bytes) {
    writeTemplateFileFromEditor(path, codePageToUtf8(bytes), FileIdentity());
}

// The editor's text of a whole file's bytes at once. Equal to
// codePageToUtf8(normaliseLineBreaks(bytes)) outside the lead-byte rule. `codePageLength`
// receives the length of the normalised text in the code page.
inline std::string editorTextFromFileBytes(std::string_view bytes, size_t* codePageLength) {
    EditorTextConverter converter;
    converter.measure(bytes, true);
    *codePageLength = converter.codePageLength();
    std::string out(EditorTextConverter::maxConvertedLength(bytes.size()), '\0');
    converter.rewind();
    out.resize(converter.convert(bytes, out.data(), true));
    return out;
}

} // namespace textfile
