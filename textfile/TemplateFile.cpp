#include "textfile/TemplateFile.h"

#include "textfile/EditorText.h"
#include "textfile/Exception.h"
#include "textfile/FileSystem.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace textfile {

const char* const kCapacityMessage = "Text exceeds memo capacity";

namespace {

// Opens the file for reading, in the system's terms for what went wrong.
std::unique_ptr<fs::SharedFile> openForReading(const std::string& path, size_t capacity) {
    try {
        return std::make_unique<fs::SharedFile>(path, capacity);
    } catch (const fs::Error& e) {
        if (e.failure == fs::Failure::TooLarge)
            throw Exception(kCapacityMessage);
        throw Exception("Cannot open file " + path);
    }
}

// A megabyte of the file at a time: large enough that a piece costs nothing extra, small
// enough to be nothing beside the editor's storage.
constexpr size_t kPiece = size_t(1) << 20;

class StringSink : public EditorTextSink {
public:
    void reserve(size_t length) override { text.reserve(length); }
    void append(const char* utf8, size_t length) override { text.append(utf8, length); }
    std::string text;
};

} // namespace

bool loadTemplateFile(const std::string& path, size_t capacity, EditorTextSink& sink,
                      const LeadBytes& leadBytes) {
    const auto file = openForReading(path, capacity);
    if (leadBytes.any) {
        // A double-byte code page: the pieces would have to respect its characters; read whole.
        std::string bytes(file->size(), '\0');
        bytes.resize(file->read(bytes.data(), bytes.size(), 0));
        size_t codePageLength = 0;
        const std::string text = editorTextFromFileBytes(bytes, &codePageLength, leadBytes);
        if (codePageLength > capacity)
            throw Exception(kCapacityMessage);
        sink.reserve(text.size());
        sink.append(text.data(), text.size());
        return bytes.size() == file->size();
    }
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    EditorTextConverter converter;
    size_t read = 0;
    for (size_t got; read < file->size(); read += got) {
        got = file->read(piece.get(), std::min(kPiece, file->size() - read), read);
        if (got == 0)
            break;
        converter.measure(std::string_view(piece.get(), got));
    }
    if (converter.codePageLength() > capacity)
        throw Exception(kCapacityMessage);
    sink.reserve(converter.utf8Length());
    converter.rewind();
    const std::unique_ptr<char[]> converted(
        new char[EditorTextConverter::maxConvertedLength(kPiece)]);
    for (size_t at = 0, got; at < read; at += got) {
        got = file->read(piece.get(), std::min(kPiece, read - at), at);
        if (got == 0)
            break;
        sink.append(converted.get(),
                    converter.convert(std::string_view(piece.get(), got), converted.get()));
    }
    return read == file->size();
}

std::string readTemplateFileForEditor(const std::string& path, size_t capacity, bool* whole,
                                      const LeadBytes& leadBytes) {
    StringSink sink;
    const bool wholly = loadTemplateFile(path, capacity, sink, leadBytes);
    if (whole)
        *whole = wholly;
    return std::move(sink.text);
}

std::string readTemplateFile(const std::string& path, size_t capacity, const LeadBytes& leadBytes) {
    return utf8ToCodePage(readTemplateFileForEditor(path, capacity, nullptr, leadBytes));
}

namespace {

// The editor's UTF-8, written as code-page bytes through a small buffer.
class CodePageContents : public fs::Contents {
public:
    explicit CodePageContents(std::string_view utf8) : utf8_(utf8) {}

    size_t size() const override {
        size_t characters = 0;
        for (char c : utf8_)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return characters;
    }

    bool writeTo(int fd) const override {
        constexpr size_t kPiece = 1 << 20;
        const std::unique_ptr<char[]> buffer(new char[kPiece]);
        off_t offset = 0;
        for (size_t from = 0; from < utf8_.size();) {
            size_t to = std::min(from + kPiece, utf8_.size());
            // Never split a character between two pieces.
            while (to < utf8_.size() && (static_cast<unsigned char>(utf8_[to]) & 0xC0) == 0x80)
                --to;
            const size_t length = utf8ToCodePage(utf8_.substr(from, to - from), buffer.get());
            if (!fs::writeAll(fd, buffer.get(), length, offset))
                return false;
            offset += off_t(length);
            from = to;
        }
        return true;
    }

private:
    std::string_view utf8_;
};

void replaceReporting(const std::string& path, const fs::Contents& contents) {
    try {
        fs::replaceContents(path, contents);
    } catch (const fs::Error& e) {
        if (e.failure == fs::Failure::WriteFailed)
            throw Exception("Stream write error");
        throw Exception("Cannot create file " + path);
    }
}

} // namespace

void writeTemplateFileFromEditor(const std::string& path, std::string_view utf8) {
    replaceReporting(path, CodePageContents(utf8));
}

void writeTemplateFile(const std::string& path, std::string_view bytes) {
    writeTemplateFileFromEditor(path, codePageToUtf8(bytes));
}

} // namespace textfile
