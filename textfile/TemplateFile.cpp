#include "textfile/TemplateFile.h"

#include "textfile/EditorText.h"
#include "textfile/Exception.h"
#include "textfile/FileSystem.h"
#include "textfile/ParallelPieces.h"

#include <algorithm>
#include <cerrno>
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

// A megabyte of the file at a time while measuring: large enough that a piece costs nothing
// extra, small enough to be nothing beside the editor's storage.
constexpr size_t kMeasuredPiece = size_t(1) << 20;
// A quarter of that while converting, so that the editor waits little for the first piece.
constexpr size_t kConvertedPiece = size_t(256) << 10;

// Measures the file into `converter` a piece at a time, in one pass, and returns how many of
// its bytes were read: all, or fewer where a read came up short (the end of a file that shrank
// meanwhile, a failed read). (Measuring a large file's halves on two threads at once saved too
// little to show in the bench, about a hundredth of an Open.)
size_t measureFile(const fs::SharedFile& file, EditorTextConverter& converter) {
    const std::unique_ptr<char[]> piece(new char[kMeasuredPiece]);
    const size_t size = file.size();
    size_t at = 0;
    while (at < size) {
        const size_t wanted = std::min(kMeasuredPiece, size - at);
        const size_t got = file.read(piece.get(), wanted, at);
        at += got;
        converter.measure(std::string_view(piece.get(), got), got < wanted || at == size);
        if (got < wanted)
            break;
    }
    return at;
}

class StringSink : public EditorTextSink {
public:
    void reserve(size_t length) override { text.reserve(length); }
    void append(const char* utf8, size_t length) override { text.append(utf8, length); }
    std::string text;
};

} // namespace

bool loadTemplateFile(const std::string& path, size_t capacity, EditorTextSink& sink) {
    const auto file = openForReading(path, capacity);
    EditorTextConverter converter;
    const size_t read = measureFile(*file, converter);
    if (converter.codePageLength() > capacity)
        throw Exception(kCapacityMessage);
    // The editor's storage first, alone: its pages fault in as it is made, and faults while a
    // second thread runs cost far more on some virtual machines.
    sink.reserve(converter.utf8Length());
    // Then converted. In a single-byte code page on two threads: each piece is read with the
    // byte before it, which tells whether an LF starting it ends a CR LF already converted. In
    // a double-byte one in order on this thread, since where a piece starts a pair may be
    // half done: one converter goes through them all.
    const size_t count = (read + kConvertedPiece - 1) / kConvertedPiece;
    static_assert(1 + kConvertedPiece + EditorTextConverter::maxConvertedLength(kConvertedPiece) <=
                  ParallelPieces::kSlotSize);
    const bool inOrder = converter.doubleByte();
    converter.rewind();
    ParallelPieces converted(
        count, count > 1 && !inOrder, [&](size_t index, char* slot, std::string_view& piece) {
            const size_t from = index * kConvertedPiece;
            const size_t start = from == 0 || inOrder ? from : from - 1;
            const size_t end = std::min(from + kConvertedPiece, read);
            const size_t wanted = end - start;
            const size_t got = file->read(slot, wanted, start);
            std::string_view bytes(slot, got);
            EditorTextConverter pieceConverter;
            EditorTextConverter& used = inOrder ? converter : pieceConverter;
            if (!inOrder && from > 0 && got > 0) {
                pieceConverter.resumeAfter(bytes.front());
                bytes.remove_prefix(1);
            }
            char* out = slot + 1 + kConvertedPiece;
            piece = std::string_view(out, used.convert(bytes, out, got < wanted || end == read));
            return got == wanted;
        });
    for (std::string_view piece; converted.next(piece);)
        sink.append(piece.data(), piece.size());
    return read == file->size() && !converted.cutShort() && file->endsAt(read);
}

std::string readTemplateFileForEditor(const std::string& path, size_t capacity, bool* whole) {
    StringSink sink;
    const bool wholly = loadTemplateFile(path, capacity, sink);
    if (whole)
        *whole = wholly;
    return std::move(sink.text);
}

std::string readTemplateFile(const std::string& path, size_t capacity) {
    return utf8ToCodePage(readTemplateFileForEditor(path, capacity, nullptr));
}

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The editor's UTF-8, written as code-page bytes a piece at a time.
class CodePageContents : public fs::Contents {
public:
    explicit CodePageContents(std::string_view utf8) : utf8_(utf8) {}

    size_t size() const override { return codePageLength(utf8_); }

    // Converted on two threads while the pieces before go to disk, in order. A piece ends
    // where a character starts, so that none is split between two: at most three bytes back,
    // the longest a character of the code page takes after its first. (Stray continuation
    // bytes, which the editor never holds, each become a "?" wherever a piece ends.)
    bool writeTo(int fd, size_t& written) const override {
        constexpr size_t kPiece = 1 << 20;
        const size_t size = utf8_.size();
        const auto characterStartAt = [&](size_t at) {
            at = std::min(at, size);
            for (int back = 0; back < 3 && at > 0 && at < size && isContinuation(utf8_[at]); ++back)
                --at;
            return at;
        };
        const size_t count = (size + kPiece - 1) / kPiece;
        // A piece takes a character's few bytes more than kPiece where its start moved back.
        static_assert(kPiece + 3 <= ParallelPieces::kSlotSize);
        ParallelPieces converted(
            count, count > 1, [&](size_t index, char* slot, std::string_view& piece) {
                const size_t from = characterStartAt(index * kPiece);
                const size_t to = characterStartAt((index + 1) * kPiece);
                piece = std::string_view(slot, utf8ToCodePage(utf8_.substr(from, to - from), slot));
                return true;
            });
        written = 0;
        for (std::string_view bytes; converted.next(bytes); written += bytes.size()) {
            if (!fs::writeAll(fd, bytes.data(), bytes.size(), off_t(written))) {
                const int error = errno;
                converted.stop();
                errno = error; // the write's failure, not the stopping's
                return false;
            }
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
