#include "textfile/TemplateFile.h"

#include "textfile/CodePage.h"
#include "textfile/EditorText.h"
#include "textfile/Exception.h"
#include "textfile/FileSystem.h"
#include "textfile/HelperThreads.h"
#include "textfile/ParallelPieces.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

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

// Where the converting pieces start, as the measuring found the text there: whether the byte
// before is a CR that a line break began with, and whether a pair runs across (its lead the
// byte before), so that the piece starts after it.
struct PieceStart {
    bool afterCR = false;
    bool pairAcross = false;
};

// A stretch of the file measured: its lengths and, at each converting piece's start within it,
// where the measuring left the text.
struct Measured {
    EditorTextConverter converter;
    std::vector<std::pair<size_t, PieceStart>> starts; // by offset in the file
    size_t end = 0;                                    // where its reads ended
};

// Measures [from, to) a piece at a time; `from` is where a unit starts and no CR stands just
// before, as at the start of the file. The reads end early where one comes up short (the end
// of a file that shrank meanwhile, a failed read).
void measureStretch(const fs::SharedFile& file, size_t from, size_t to, bool endsText, char* piece,
                    Measured& measured) {
    static_assert(kLoadMeasuredPiece % kLoadConvertedPiece == 0);
    size_t at = from;
    while (at < to) {
        const size_t wanted = std::min(kLoadMeasuredPiece, to - at);
        const size_t got = file.read(piece, wanted, at);
        const bool last = got < wanted || (endsText && at + got == to);
        // In parts that end where the converting pieces start, and at the end.
        for (size_t done = 0; done < got;) {
            const size_t next = std::min((at + done) / kLoadConvertedPiece * kLoadConvertedPiece +
                                             kLoadConvertedPiece,
                                         at + got);
            const size_t length = next - (at + done);
            measured.converter.measure(std::string_view(piece + done, length),
                                       last && done + length == got);
            done += length;
            measured.starts.push_back(
                {at + done, {measured.converter.afterCR(), measured.converter.pairPending()}});
        }
        at += got;
        if (got < wanted)
            break;
    }
    measured.end = at;
}

// Where a later stretch of the measuring may start, at or after `near`: after a byte that
// leads no pair (so that a unit starts there) and is no CR (so that no line break runs across);
// 0 where none is found close by.
size_t stretchStart(const fs::SharedFile& file, size_t near) {
    char bytes[4096];
    const size_t got = file.read(bytes, sizeof bytes, near - 1);
    const CodePageConverter& page = systemCodePage();
    for (size_t i = 0; i + 1 < got; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c != '\r' && !page.isLead(c))
            return near + i;
    }
    return 0;
}

// A large file is measured in stretches of about a converting piece each, at most this many,
// each thread taking the next one left: so the threads end together, also where one is held
// up (by another program, on a busy machine) and the others take over its share. (Stretches of
// a measuring piece left 10 MiB in ten, on five threads: two rounds where one and a quarter
// would do.)
constexpr size_t kStretchLength = kLoadConvertedPiece;
constexpr size_t kMostStretches = 128;

// Measures the whole file, a large one in stretches at once, and returns how many of its
// bytes were read: all, or fewer where a read came up short. Each converting piece's start is
// noted in `starts`, the state at the end last.
size_t measureFile(const fs::SharedFile& file, size_t& utf8Length, size_t& codePageLength,
                   LineLengths& lines, std::vector<PieceStart>& starts) {
    const size_t size = file.size();
    // Threads are worth having for two stretches each at least; as many as may be lent, since
    // the reads and sums go the faster the more threads share them, and each holds only a
    // piece.
    const size_t helpersWanted = HelperThreads::worthHaving(size / (2 * kStretchLength));
    std::vector<size_t> bounds{0};
    if (helpersWanted > 0) {
        const size_t wanted = std::min(kMostStretches, size / kStretchLength);
        for (size_t j = 1; j < wanted; ++j)
            if (const size_t at = stretchStart(file, size / wanted * j); at > bounds.back())
                bounds.push_back(at);
    }
    bounds.push_back(size);
    const size_t count = bounds.size() - 1;
    std::vector<std::unique_ptr<Measured>> measured(count);
    for (auto& stretch : measured)
        stretch = std::make_unique<Measured>();
    // Where a thread cannot be had or fails (no memory for its piece), the stretches it did
    // not finish are measured after the others, each after those before.
    std::vector<char> done(count, 0);
    std::atomic<size_t> nextStretch{0};
    const auto measureSome = [&] {
        try {
            const std::unique_ptr<char[]> piece(new char[kLoadMeasuredPiece]);
            for (size_t j; (j = nextStretch++) < count;) {
                measureStretch(file, bounds[j], bounds[j + 1], j + 1 == count, piece.get(),
                               *measured[j]);
                done[j] = 1;
            }
        } catch (...) {
        }
    };
    HelperThreads helpers;
    for (size_t k = 0; k < helpersWanted; ++k)
        if (!helpers.run(measureSome))
            break;
    measureSome();
    helpers.waitAll();
    std::unique_ptr<char[]> again;
    std::vector<std::pair<size_t, PieceStart>> all;
    size_t read = 0;
    utf8Length = codePageLength = 0;
    lines = LineLengths();
    for (size_t j = 0; j < count; ++j) {
        if (!done[j]) {
            if (!again)
                again.reset(new char[kLoadMeasuredPiece]);
            measured[j] = std::make_unique<Measured>();
            measureStretch(file, bounds[j], bounds[j + 1], j + 1 == count, again.get(),
                           *measured[j]);
        }
        const Measured& stretch = *measured[j];
        all.insert(all.end(), stretch.starts.begin(), stretch.starts.end());
        read = stretch.end;
        utf8Length += stretch.converter.utf8Length();
        codePageLength += stretch.converter.codePageLength();
        lines = lines.then(stretch.converter.lines());
        // A read that came up short ends the text there.
        if (stretch.end != bounds[j + 1])
            break;
    }
    starts.assign(1, PieceStart{});
    for (const auto& [offset, start] : all)
        if (offset % kLoadConvertedPiece == 0 || offset == read)
            starts.push_back(start);
    return read;
}

// A file of a measuring piece or less, read once and converted whole before anything is
// appended, on the caller's thread. No line of it can be longer than the file (a break made
// CR LF is no part of a line), so only the converted length needs holding to the capacity,
// and that is known from the conversion itself: measuring first would cost as much again, and
// a helper thread more than it saves.
bool loadWhole(const fs::SharedFile& file, size_t capacity, EditorTextSink& sink) {
    const size_t size = file.size();
    const std::unique_ptr<char[]> bytes(new char[size]);
    const size_t got = file.read(bytes.get(), size, 0);
    const std::unique_ptr<char[]> utf8(new char[EditorTextConverter::maxConvertedLength(got)]);
    EditorTextConverter converter;
    const size_t length = converter.convert(std::string_view(bytes.get(), got), utf8.get(), true);
    if (converter.convertedCodePageLength() > capacity)
        throw Exception(kCapacityMessage);
    sink.reserve(length);
    sink.append(utf8.get(), length);
    return got == size && file.endsAt(size);
}

// A larger file: measured first, a large one in stretches at once, then converted in pieces
// on several threads while the caller appends those before, so that the peak is the sink's
// own storage plus a few pieces.
bool loadInPieces(const fs::SharedFile& file, size_t capacity, EditorTextSink& sink) {
    size_t utf8Length = 0, codePageLength = 0;
    LineLengths lines;
    std::vector<PieceStart> starts;
    const size_t read = measureFile(file, utf8Length, codePageLength, lines, starts);
    if (codePageLength > capacity || lines.longestOfAll() > sink.longestLine())
        throw Exception(kCapacityMessage);
    // Converted on several threads, each piece from where the measuring left the text at
    // its start. Each ends as the text does, so that should the file have changed since, a lead
    // byte at the end of a piece stands alone and is still written back as it was.
    const size_t count = (read + kLoadConvertedPiece - 1) / kLoadConvertedPiece;
    // A piece runs on by the byte of a pair across its end.
    static_assert(kLoadConvertedPiece + 1 +
                      EditorTextConverter::maxConvertedLength(kLoadConvertedPiece + 1) <=
                  ParallelPieces::kSlotSize);
    // Each piece's length in the code page as converted, for the capacity.
    std::vector<size_t> lengths(count);
    ParallelPieces converted(
        count, ParallelPieces::helpersFor(count),
        [&](size_t index, char* slot, std::string_view& piece) {
            const size_t from =
                std::min(index * kLoadConvertedPiece + starts[index].pairAcross, read);
            const size_t nextFrom = (index + 1) * kLoadConvertedPiece;
            const size_t end =
                std::min(nextFrom + (index + 1 < count && starts[index + 1].pairAcross), read);
            const size_t wanted = end - from;
            const size_t got = file.read(slot, wanted, from);
            EditorTextConverter pieceConverter;
            pieceConverter.resumeAt(starts[index].afterCR);
            char* out = slot + kLoadConvertedPiece + 1;
            piece = std::string_view(
                out, pieceConverter.convert(std::string_view(slot, got), out, true));
            lengths[index] = pieceConverter.convertedCodePageLength();
            return got == wanted;
        });
    // The editor's storage is made while the helpers convert the first pieces (into slots kept
    // from the last load, whose pages are in already), and then takes them.
    sink.reserve(utf8Length);
    // The text converted is held to the capacity as it grows, not only the text measured:
    // another program may have rewritten the file between the passes (the same size, more
    // line breaks).
    size_t length = 0, index = 0;
    for (std::string_view piece; converted.next(piece); ++index) {
        length += lengths[index];
        if (length > capacity) {
            converted.stop();
            throw Exception(kCapacityMessage);
        }
        sink.append(piece.data(), piece.size());
    }
    return read == file.size() && !converted.cutShort() && file.endsAt(read);
}

} // namespace

bool loadTemplateFile(const std::string& path, size_t capacity, EditorTextSink& sink,
                      FileIdentity* opened) {
    const auto file = openForReading(path, capacity);
    const bool whole = file->size() <= std::min(kLoadMeasuredPiece, sink.longestLine())
                           ? loadWhole(*file, capacity, sink)
                           : loadInPieces(*file, capacity, sink);
    if (opened)
        *opened = file->identity();
    return whole;
}

std::vector<std::string> keptCopiesOf(const FileIdentity& file) { return fs::keptCopiesOf(file); }

void waitUntilReplacedFilesClosed() { fs::waitUntilReplacedFilesClosed(); }

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The editor's UTF-8, written as code-page bytes a piece at a time.
class CodePageContents : public fs::Contents {
public:
    explicit CodePageContents(std::string_view utf8) : utf8_(utf8) {}

    size_t size() const override { return codePageLength(utf8_); }

    // Converted on several threads while the pieces before go to disk, in order. A piece ends
    // where a character starts, so that none is split between two: at most three bytes back,
    // the longest a character of the code page takes after its first. (Stray continuation
    // bytes, which the editor never holds, each become a "?" wherever a piece ends.)
    bool writeTo(fs::Output& out, size_t& written) const override {
        const size_t size = utf8_.size();
        const auto characterStartAt = [&](size_t at) {
            at = std::min(at, size);
            for (int back = 0; back < 3 && at > 0 && at < size && isContinuation(utf8_[at]); ++back)
                --at;
            return at;
        };
        const size_t count = (size + kSavePiece - 1) / kSavePiece;
        // A piece takes a character's few bytes more than kSavePiece where its start moved back.
        static_assert(kSavePiece + 3 <= ParallelPieces::kSlotSize);
        // A helper pays only with a whole piece to make while the caller makes another: for a
        // text of a piece and a little more, starting it costs more than the little it makes.
        ParallelPieces converted(count, ParallelPieces::helpersFor(size / kSavePiece),
                                 [&](size_t index, char* slot, std::string_view& piece) {
                                     const size_t from = characterStartAt(index * kSavePiece);
                                     const size_t to = characterStartAt((index + 1) * kSavePiece);
                                     piece = std::string_view(
                                         slot, utf8ToCodePage(utf8_.substr(from, to - from), slot));
                                     return true;
                                 });
        written = 0;
        for (std::string_view bytes; converted.next(bytes); written += bytes.size()) {
            if (!out.write(bytes.data(), bytes.size(), written)) {
                converted.stop();
                return false;
            }
        }
        return true;
    }

private:
    std::string_view utf8_;
};

FileIdentity replaceReporting(const std::string& path, const fs::Contents& contents,
                              const FileIdentity& opened) {
    try {
        return fs::replaceContents(path, contents, opened);
    } catch (const fs::Error& e) {
        if (e.failure == fs::Failure::WriteFailed && !e.kept.empty())
            throw Exception("Stream write error. " + path +
                            " may be damaged; its old contents are kept whole in " + e.kept);
        if (e.failure == fs::Failure::WriteFailed)
            throw Exception("Stream write error");
        if (e.failure == fs::Failure::NoStateFolder)
            throw Exception("Cannot create file " + path +
                            ": it must be written in place, and there is no private folder of "
                            "yours to keep its old contents in meanwhile");
        throw Exception("Cannot create file " + path);
    }
}

} // namespace

FileIdentity writeTemplateFileFromEditor(const std::string& path, std::string_view utf8,
                                         const FileIdentity& opened) {
    return replaceReporting(path, CodePageContents(utf8), opened);
}

} // namespace textfile
