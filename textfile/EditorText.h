#pragma once

#include "textfile/CodePage.h"

#include <string>
#include <string_view>

namespace textfile {

// Turns a file's bytes into the text as the editor holds it (every line break made CR LF, every
// byte in its UTF-8 form) a piece at a time, so that a large file needs no whole copy beside
// the editor's own. A CR ending one piece and an LF starting the next are one break. A pass
// (first measure, then convert) goes through the pieces in order, or through parts of the
// text apart, each started after the byte before it.
class EditorTextConverter {
public:
    // Counts a piece: the lengths grow by its share.
    void measure(std::string_view piece);
    // The text's length in UTF-8 and in the code page, once every piece has been measured.
    size_t utf8Length() const { return utf8Length_; }
    size_t codePageLength() const { return codePageLength_; }

    // Converts a piece into `out`, which holds at least maxConvertedLength(piece.size()) bytes;
    // returns the length written. Three a byte at most: a byte of the code page is at most three
    // of UTF-8 (the euro sign and the other punctuation of 0x80..0x9F), and a lone CR or LF,
    // one byte, becomes CR LF, two. The fast paths write whole blocks (sixteen bytes, or the
    // UTF-8 of sixteen) and may leave bytes past the returned length, never past that bound;
    // nothing outside the piece is read.
    size_t convert(std::string_view piece, char* out);
    static constexpr size_t maxConvertedLength(size_t pieceLength) { return 3 * pieceLength; }
    // Starts the next pass from the beginning.
    void rewind() { afterCR_ = false; }
    // Starts a pass in the middle of a text, after the byte `previous`, so that its pieces can be
    // converted at once.
    void resumeAfter(char previous) { afterCR_ = previous == '\r'; }

private:
    size_t utf8Length_ = 0;
    size_t codePageLength_ = 0;
    bool afterCR_ = false;
};

// The whole text at once. Equal to codePageToUtf8(normaliseLineBreaks(bytes)).
// `codePageLength` receives the length of the normalised text in the code page.
std::string editorTextFromFileBytes(std::string_view bytes, size_t* codePageLength);

} // namespace textfile
