#pragma once

#include "textfile/CodePage.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace textfile {

// The lengths of the lines a pass has measured, in bytes of the code page without their breaks,
// so that stretches measured apart can be joined: the first line's (to the first break), the
// longest whole one after it, and the last, unfinished. Without a break, the first and the last
// are the same line. Exact for lines of sixteen bytes and more; a shorter one may count as
// less, as the measuring goes sixteen bytes at a time.
struct LineLengths {
    size_t first = 0;
    size_t longest = 0;
    size_t last = 0;
    bool broken = false;

    void add(size_t bytes) {
        last += bytes;
        if (!broken)
            first = last;
    }
    void lineBreak() {
        if (broken)
            longest = std::max(longest, last);
        broken = true;
        last = 0;
    }
    // These lines, then those measured after them.
    LineLengths then(const LineLengths& next) const;
    size_t longestOfAll() const { return std::max({first, longest, last}); }
};

// Turns a file's bytes into the text as the editor holds it (every line break made CR LF, every
// byte or pair in its UTF-8 form) a piece at a time, so that a large file needs no whole copy
// beside the editor's own. A CR ending one piece and an LF starting the next are one break,
// and a lead byte ending one takes the first byte of the next. A pass (first measure, then
// convert) goes through the pieces in order, or through parts of the text apart, each resumed
// as the pass before left the text at its start.
class EditorTextConverter {
public:
    explicit EditorTextConverter(const CodePageConverter& page = systemCodePage()) : page_(page) {}

    // Counts a piece: the lengths grow by its share. `last` for the text's last piece.
    void measure(std::string_view piece, bool last = false);
    // The text's length in UTF-8 and in the code page, once every piece has been measured.
    size_t utf8Length() const { return utf8Length_; }
    size_t codePageLength() const { return codePageLength_; }
    // The lines of the pieces measured.
    const LineLengths& lines() const { return lines_; }
    // The length in the code page of all that convert() has turned out, which need not be what
    // was measured: a file can change between the passes.
    size_t convertedCodePageLength() const { return convertedCodePageLength_; }

    // Converts a piece into `out`, which holds at least maxConvertedLength(piece.size()) bytes;
    // returns the length written. Three a byte at most (a byte the code page cannot show is
    // three of UTF-8, a lone CR or LF two, a pair at most four), and one more for a pair begun
    // in the piece before, and one more again: the converter writes whole blocks of sixteen
    // bytes and a byte's form as a word of four, so it may leave bytes past the returned length,
    // never past that bound. Nothing outside the piece is read.
    size_t convert(std::string_view piece, char* out, bool last = false);
    static constexpr size_t maxConvertedLength(size_t pieceLength) { return 3 * pieceLength + 2; }
    // Starts the next pass from the beginning.
    void rewind() {
        afterCR_ = false;
        pendingLead_ = -1;
    }
    // Starts a pass in the middle of a text, where a unit starts, after a CR that began a line
    // break or not, so that pieces can be converted at once.
    void resumeAt(bool afterCR) {
        rewind();
        afterCR_ = afterCR;
    }
    // Where the last piece left the pass: after a CR that began a line break; with a lead byte
    // waiting for the byte after it.
    bool afterCR() const { return afterCR_; }
    bool pairPending() const { return pendingLead_ >= 0; }

private:
    const CodePageConverter& page_;
    size_t utf8Length_ = 0;
    size_t codePageLength_ = 0;
    size_t convertedCodePageLength_ = 0;
    LineLengths lines_;
    bool afterCR_ = false;
    // A lead byte that ended the last piece, waiting for the byte after it; -1 for none.
    int pendingLead_ = -1;
};

} // namespace textfile
