// Character offsets against the editor's byte positions (CharacterIndex.h).
#include "platform/CharacterIndex.h"

#include "textfile/CodePage.h"

#include <algorithm>
#include <string_view>

namespace {
using Sci = QsciScintillaBase;
}

// Scintilla counts the allocations of a line index, so the flag keeps ours at one, which the
// single release then drops. Const, as the lookups that need the index are.
void CharacterIndex::ensure() const {
    if (!allocated_) {
        send(Sci::SCI_ALLOCATELINECHARACTERINDEX, Sci::SC_LINECHARACTERINDEX_UTF32);
        allocated_ = true;
    }
}

void CharacterIndex::release() {
    if (allocated_) {
        send(Sci::SCI_RELEASELINECHARACTERINDEX, Sci::SC_LINECHARACTERINDEX_UTF32);
        allocated_ = false;
    }
}

long CharacterIndex::codePageBytesBetween(long from, long to) const {
    // A byte a character in a single-byte code page; in a double-byte one counted.
    if (!textfile::systemCodePage().doubleByte())
        return charactersBetween(from, to);
    // The pointer leads into Scintilla's own buffer and holds only until the next change of the
    // text, so it is used up at once.
    const auto* utf8 =
        reinterpret_cast<const char*>(send(Sci::SCI_GETRANGEPOINTER, from, to - from));
    return long(textfile::codePageLength(std::string_view(utf8, size_t(to - from))));
}

long CharacterIndex::charactersBetween(long from, long to) const {
    // Counting directly is cheaper than the index up to a few pages of text.
    constexpr long kCountedDirectly = 64L * 1024;
    // A stretch of 65536 bytes is still counted directly; one byte more goes through the index and
    // builds it if need be.
    if (to - from <= kCountedDirectly)
        return send(Sci::SCI_COUNTCHARACTERS, from, to);
    return characterIndex(to) - characterIndex(from);
}

long CharacterIndex::characterIndex(long position) const {
    ensure();
    const long line = send(Sci::SCI_LINEFROMPOSITION, position);
    const long lineStart = send(Sci::SCI_POSITIONFROMLINE, line);
    return send(Sci::SCI_INDEXPOSITIONFROMLINE, line, Sci::SC_LINECHARACTERINDEX_UTF32) +
           send(Sci::SCI_COUNTCHARACTERS, lineStart, position);
}

long CharacterIndex::positionOfCharacter(long index) const {
    index = std::clamp(index, 0L, characterCount());
    ensure();
    const long line = send(Sci::SCI_LINEFROMINDEXPOSITION, index, Sci::SC_LINECHARACTERINDEX_UTF32);
    const long lineStart = send(Sci::SCI_POSITIONFROMLINE, line);
    const long into =
        index - send(Sci::SCI_INDEXPOSITIONFROMLINE, line, Sci::SC_LINECHARACTERINDEX_UTF32);
    return into == 0 ? lineStart : send(Sci::SCI_POSITIONRELATIVE, lineStart, into);
}

long CharacterIndex::characterCount() const { return characterIndex(send(Sci::SCI_GETLENGTH)); }
