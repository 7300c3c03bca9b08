// How large the memo's text and its lines may grow: the checks of every door and of
// Scintilla's insertion check (CapacityGuard.h).
#include "platform/CapacityGuard.h"

#include "platform/CharacterIndex.h"
#include "textfile/CodePage.h"
#include "textfile/EditorText.h"

#include <QApplication>
#include <utility>

namespace {

using Sci = QsciScintillaBase;

// The length a pasted text, in UTF-8, takes in the code page: each character's (one outside
// the code page becomes "?"), and CR LF for every lone CR or LF.
size_t codePageLengthOfPasted(std::string_view utf8) {
    size_t loneBreaks = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r')
            loneBreaks += i + 1 == utf8.size() || utf8[i + 1] != '\n';
        else if (utf8[i] == '\n')
            loneBreaks += i == 0 || utf8[i - 1] != '\r';
    }
    return textfile::codePageLength(utf8) + loneBreaks;
}

} // namespace

bool CapacityGuard::roomFor(size_t added, bool selectionGoes) const {
    const auto bytes = size_t(send(Sci::SCI_GETLENGTH));
    // A character takes at least one byte: most texts are far from the capacity, and this
    // costs nothing per key.
    if (bytes <= capacity_ && added <= capacity_ - bytes)
        return true;
    size_t kept = characters_.codePageBytesBetween(0, long(bytes));
    if (selectionGoes)
        kept -= characters_.codePageBytesBetween(send(Sci::SCI_GETSELECTIONSTART),
                                                 send(Sci::SCI_GETSELECTIONEND));
    return kept <= capacity_ && added <= capacity_ - kept;
}

bool CapacityGuard::refuseBeyondCapacity(size_t added) const {
    if (roomFor(added))
        return false;
    QApplication::beep();
    return true;
}

bool CapacityGuard::refuseLongLine(std::string_view utf8) const {
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    const long lineStart = send(Sci::SCI_POSITIONFROMLINE, send(Sci::SCI_LINEFROMPOSITION, start));
    const long lineEnd = send(Sci::SCI_GETLINEENDPOSITION, send(Sci::SCI_LINEFROMPOSITION, end));
    // Most lines are short: their bytes of UTF-8 bound their bytes of the code page.
    if (size_t(lineEnd - lineStart) + utf8.size() <= longestLine_)
        return false;
    // The line before the selection, the text's lines, then the line after it, as the load
    // would measure them.
    textfile::LineLengths lines;
    lines.add(size_t(characters_.codePageBytesBetween(lineStart, start)));
    textfile::EditorTextConverter inserted;
    inserted.measure(textfile::utf8ToCodePage(utf8), true);
    lines = lines.then(inserted.lines());
    lines.add(size_t(characters_.codePageBytesBetween(end, lineEnd)));
    if (lines.longestOfAll() <= longestLine_)
        return false;
    QApplication::beep();
    return true;
}

bool CapacityGuard::refuse(size_t added, std::string_view utf8) const {
    return refuseBeyondCapacity(added) || refuseLongLine(utf8);
}

bool CapacityGuard::admitPaste(const std::string& utf8) {
    // A byte of UTF-8 is at most one in the code page, a lone line break two: first the bound,
    // and the exact count only near the capacity.
    pasteAdmitted_ =
        (roomFor(2 * utf8.size()) || !refuseBeyondCapacity(codePageLengthOfPasted(utf8))) &&
        !refuseLongLine(utf8);
    return pasteAdmitted_;
}

void CapacityGuard::pasteConverted(long bytes) {
    admittedPasteBytes_ = std::exchange(pasteAdmitted_, false) ? bytes : -1;
}

void CapacityGuard::checkInsertion(long length) {
    const long admittedPaste = std::exchange(admittedPasteBytes_, -1);
    // The insertion check comes after any selection it replaces has gone.
    if (admitting_ > 0 || length == admittedPaste || roomFor(size_t(length), false))
        return;
    editor_.SendScintilla(Sci::SCI_CHANGEINSERTION, 0UL, "");
    QApplication::beep();
}
