#pragma once

#include "textfile/CodePage.h"
#include "textfile/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textfile {

// The pieces a load and a save go in, published for the tests and fuzzers that put what they
// check where two pieces meet. The load measures the file a megabyte at a time: large enough
// that a piece costs nothing extra, small enough to be nothing beside the editor's storage; it
// converts a quarter of that at a time, so that the editor waits little for the first piece.
// The save converts a megabyte of the editor's UTF-8 at a time.
inline constexpr size_t kLoadMeasuredPiece = size_t(1) << 20;
inline constexpr size_t kLoadConvertedPiece = size_t(256) << 10;
inline constexpr size_t kSavePiece = size_t(1) << 20;

// Takes a template file's text as the editor holds it, a piece at a time: first its whole
// length in UTF-8, so that the storage is made once, then the pieces in order.
class EditorTextSink {
public:
    virtual ~EditorTextSink() = default;
    virtual void reserve(size_t utf8Length) = 0;
    virtual void append(const char* utf8, size_t length) = 0;
    // The longest line it takes, in bytes of the code page; a file with a longer one is refused
    // like a text beyond the capacity.
    virtual size_t longestLine() const { return SIZE_MAX; }
};

// Loads a template file into `sink`, a large one in pieces, so that the peak is the sink's own
// storage plus a few pieces; one of up to a measuring piece is converted whole. The text is
// measured, or converted, first: a file or a normalised text beyond `capacity` bytes of the
// code page, or with a line longer than the sink takes, raises
// Exception("Text exceeds memo capacity") before anything is appended; one that cannot be opened,
// Exception("Cannot open file <path>"). Returns whether all of the file's bytes were read; a read
// cut short loads what was read, without an error. `opened`, when given, is set to the file read.
bool loadTemplateFile(const std::string& path, size_t capacity, EditorTextSink& sink,
                      FileIdentity* opened = nullptr);

// Writes the editor's UTF-8 text as the whole file, converted to the code page a piece at a
// time on its way to disk, so that a large text needs no second copy in memory. `opened` is the
// file the text was read from or last saved to under this name, where known: another file that
// more users may read, or another user's, found in its place is not written. Raises
// Exception("Cannot create file <path>...") or Exception("Stream write error"), after which the
// file on disk is exactly as it was; or, where the old contents could not be written back
// either, Exception("Stream write error. <path> may be damaged; ...") naming the copy of them
// kept whole. Returns the file written.
FileIdentity writeTemplateFileFromEditor(const std::string& path, std::string_view utf8,
                                         const FileIdentity& opened);

// The copies of the file's old contents that saves left whole in the user's state folder,
// having failed or been killed while writing it in place; oldest first. The next save that
// leaves the file whole removes them.
std::vector<std::string> keptCopiesOf(const FileIdentity& file);

// Returns once the files that saves replaced are closed: a save returns before the old file's
// blocks are freed. For a measurement that the freeing must not fall into.
void waitUntilReplacedFilesClosed();

extern const char* const kCapacityMessage;

} // namespace textfile
