#include "textfile/TemplateFile.h"

#include "textfile/EditorText.h"
#include "textfile/Exception.h"
#include "textfile/FileSystem.h"

#include <algorithm>
#include <memory>

namespace textfile {

const char* const kCapacityMessage = "Text exceeds memo capacity";

namespace {

std::string readBytes(const std::string& path, size_t capacity, bool* whole) {
    try {
        return fs::readShared(path, capacity, whole);
    } catch (const fs::Error& e) {
        if (e.failure == fs::Failure::TooLarge)
            throw Exception(kCapacityMessage);
        throw Exception("Cannot open file " + path);
    }
}

} // namespace

std::string readTemplateFileForEditor(const std::string& path, size_t capacity, bool* whole,
                                      const LeadBytes& leadBytes) {
    size_t codePageLength = 0;
    std::string text =
        editorTextFromFileBytes(readBytes(path, capacity, whole), &codePageLength, leadBytes);
    if (codePageLength > capacity)
        throw Exception(kCapacityMessage);
    return text;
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
        constexpr size_t kPiece = 256 * 1024;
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
