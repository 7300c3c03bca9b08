#pragma once

#include <Qsci/qsciscintillabase.h>

// Character offsets in the editor's text (CR LF counts as two) against Scintilla's byte
// positions in its UTF-8, in logarithmic time plus the length of one line, and the length of a
// stretch of text in bytes of the code page.
//
// Scintilla's line character index finds an offset in logarithmic time, but keeping it up
// costs a pass over every inserted text, three times what the insert itself costs. So it is
// built only when an offset is wanted far from a line start (a screen reader, a long selection),
// and dropped when a new text is loaded.
class CharacterIndex {
public:
    explicit CharacterIndex(const QsciScintillaBase& editor) : editor_(editor) {}

    long characterIndex(long position) const;
    long positionOfCharacter(long index) const;
    long characterCount() const;
    // The characters between two positions.
    long charactersBetween(long from, long to) const;
    // The length in the code page of the text between two positions.
    long codePageBytesBetween(long from, long to) const;

    // Drops the index, before the whole text is replaced.
    void release();
    // Forgets the index without dropping it: its document is gone.
    void forget() { allocated_ = false; }

private:
    void ensure() const;
    long send(unsigned msg, unsigned long w = 0, long l = 0) const {
        return editor_.SendScintilla(msg, w, l);
    }

    const QsciScintillaBase& editor_;
    // invariant: true exactly while the document holds Scintilla's UTF-32 line index on our
    // behalf (allocated by ensure, released by release).
    mutable bool allocated_ = false;
};
