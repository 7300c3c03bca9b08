#include "platform/TMemoAccessible.h"

#include "platform/TMemo.h"

namespace {

QAccessibleInterface* memoAccessible(const QString&, QObject* object) {
    auto* memo = qobject_cast<TMemo*>(object);
    return memo ? new TMemoAccessible(memo) : nullptr;
}

} // namespace

TMemoAccessible::TMemoAccessible(TMemo* memo)
    : QAccessibleWidget(memo, QAccessible::EditableText) {}

void TMemoAccessible::install() {
    static const bool installed = (QAccessible::installFactory(memoAccessible), true);
    (void)installed;
}

TMemo* TMemoAccessible::memo() const { return static_cast<TMemo*>(object()); }

void* TMemoAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TMemoAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !memo()->isReadOnly();
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString TMemoAccessible::text(QAccessible::Text t) const {
    // The text itself is read through the text interface, a piece at a time.
    return t == QAccessible::Value ? QString() : QAccessibleWidget::text(t);
}

void TMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !memo()->hasSelection())
        return;
    const long anchor = memo()->SendScintilla(QsciScintillaBase::SCI_GETANCHOR);
    const long caret = memo()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    *startOffset = int(memo()->characterIndex(std::min(anchor, caret)));
    *endOffset = int(memo()->characterIndex(std::max(anchor, caret)));
}

int TMemoAccessible::selectionCount() const { return memo()->hasSelection() ? 1 : 0; }

void TMemoAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void TMemoAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        setCursorPosition(cursorPosition());
}

void TMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0)
        return;
    memo()->SendScintilla(QsciScintillaBase::SCI_SETSEL, memo()->positionOfCharacter(startOffset),
                          memo()->positionOfCharacter(endOffset));
}

int TMemoAccessible::cursorPosition() const {
    return int(memo()->characterIndex(memo()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
}

void TMemoAccessible::setCursorPosition(int position) {
    memo()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, memo()->positionOfCharacter(position));
}

QString TMemoAccessible::text(int startOffset, int endOffset) const {
    if (endOffset < 0 || endOffset > characterCount())
        endOffset = characterCount();
    if (startOffset < 0 || startOffset >= endOffset)
        return QString();
    return memo()->textBetween(memo()->positionOfCharacter(startOffset),
                               memo()->positionOfCharacter(endOffset));
}

void TMemoAccessible::unitAt(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const {
    const int count = characterCount();
    offset = std::clamp(offset, 0, count);
    const long pos = memo()->positionOfCharacter(offset);
    long from = pos, to = pos;
    switch (type) {
    case QAccessible::CharBoundary:
        // One character, the CR and the LF of a line break each on its own.
        *start = offset;
        *end = std::min(offset + 1, count);
        return;
    case QAccessible::WordBoundary:
        if (offset >= count) {
            *start = *end = count;
            return;
        }
        wordAt(pos, &from, &to);
        break;
    case QAccessible::NoBoundary:
        *start = 0;
        *end = count;
        return;
    default: { // lines, sentences and paragraphs are all lines of the text
        const long line = memo()->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
        from = memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
        to = memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1);
        if (to < from)
            to = memo()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    }
    }
    *start = int(memo()->characterIndex(from));
    *end = int(memo()->characterIndex(to));
}

// Blanks as the editor's word moves take them: the space, control characters other than the
// line break's, and beyond ASCII the separators and the other characters of no letter,
// number, mark, punctuation or symbol (no-break spaces among them).
bool TMemoAccessible::isBlank(long position) const {
    if (position >= memo()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH))
        return false;
    const auto c = static_cast<unsigned char>(
        memo()->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, position));
    if (c < 0x80)
        return c == ' ' || (c < 0x20 && c != '\r' && c != '\n');
    const long next = memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, position);
    const QList<uint> character = memo()->textBetween(position, next).toUcs4();
    if (character.isEmpty())
        return false;
    switch (QChar::category(char32_t(character.first()))) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: return true;
    default: return false;
    }
}

// A word is what Ctrl+Right passes over: a run of letters (or of punctuation, or the line
// break), then the blanks after it, up to where the next Ctrl+Right would stop. A screen reader
// takes a word so, as running to the next one's start; it tells the first word move of a series
// from that, and a word that ended where its letters do left it nothing to tell.
void TMemoAccessible::wordAt(long position, long* from, long* to) const {
    auto runStart = [this](long p) {
        return memo()->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, p, 0L);
    };
    auto runEnd = [this](long p) {
        return memo()->SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION, p, 0L);
    };
    long start;
    if (isBlank(position)) {
        // Back to where the blanks begin, then over the run they follow.
        const long before = memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, position);
        start = before < position && isBlank(before) ? runStart(position) : position;
        if (start > 0)
            start = runStart(start);
    } else {
        // runStart looks at the character before a position: from just after this one.
        start = runStart(memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, position));
    }
    long end = runEnd(start);
    if (isBlank(end))
        end = runEnd(end);
    *from = start;
    *to = end;
}

QString TMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type,
                                      int* startOffset, int* endOffset) const {
    unitAt(offset, type, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

QString TMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                                          int* startOffset, int* endOffset) const {
    int start = 0, end = 0;
    unitAt(offset, type, &start, &end);
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return QString();
    }
    unitAt(start - 1, type, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

QString TMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type,
                                         int* startOffset, int* endOffset) const {
    int start = 0, end = 0;
    unitAt(offset, type, &start, &end);
    if (end >= characterCount()) {
        *startOffset = *endOffset = characterCount();
        return QString();
    }
    unitAt(end, type, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

int TMemoAccessible::characterCount() const { return int(memo()->characterCount()); }

QRect TMemoAccessible::characterRect(int offset) const {
    const long pos = memo()->positionOfCharacter(offset);
    const int x = int(memo()->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(memo()->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    const long next = memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, pos);
    const int nextX =
        int(memo()->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, next));
    const int height = int(memo()->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    const QPoint topLeft = memo()->viewport()->mapToGlobal(QPoint(x, y));
    return QRect(topLeft, QSize(std::max(1, nextX - x), height));
}

int TMemoAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = memo()->viewport()->mapFromGlobal(point);
    const long pos = memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE,
                                           (unsigned long)local.x(), long(local.y()));
    return pos < 0 ? -1 : int(memo()->characterIndex(pos));
}

void TMemoAccessible::scrollToSubstring(int startIndex, int endIndex) {
    memo()->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE,
                          (unsigned long)memo()->positionOfCharacter(endIndex),
                          memo()->positionOfCharacter(startIndex));
}

// The editor shows its text in one font and colour: one run of the same attributes, the whole
// text, holds every offset. (A screen reader joins the runs around the caret to find how far a
// line or word reaches; empty runs made it stop a character short.)
QString TMemoAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void TMemoAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void TMemoAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void TMemoAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    setSelection(0, startOffset, endOffset);
    memo()->replaceSelectionWith(text);
}
