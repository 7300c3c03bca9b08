// What a screen reader hears of the memo's changes, caret and selection
// (TMemoAccessibleEvents.h).
#include "platform/TMemoAccessibleEvents.h"

#include "platform/TMemo.h"

#include <QAccessible>
#include <algorithm>
#include <utility>

namespace {

using Sci = QsciScintillaBase;

// Changes above this many bytes are announced without their text: a screen reader reads
// typed and pasted text, not a whole file being loaded, and the bus should not carry it.
constexpr long kLargestAnnouncedChange = 4096;

} // namespace

void TMemoAccessibleEvents::changeAhead(long position, bool insert, long length) {
    announcePendingInsert();
    if (!QAccessible::isActive())
        return;
    const int offset = int(memo_.characterIndex(position));
    if (insert) {
        pendingInsert_ = {offset, position, length, memo_.SendScintilla(Sci::SCI_GETLENGTH)};
        QMetaObject::invokeMethod(
            &memo_, [this] { announcePendingInsert(); }, Qt::QueuedConnection);
        return;
    }
    const QString removed = length <= kLargestAnnouncedChange
                                ? memo_.textBetween(position, position + length)
                                : QString();
    QAccessibleTextRemoveEvent event(&memo_, offset, removed);
    QAccessible::updateAccessibility(&event);
}

void TMemoAccessibleEvents::viewUpdated(bool selectionMoved) {
    announcePendingInsert();
    if (QAccessible::isActive() && selectionMoved)
        announceCaretAndSelection();
}

void TMemoAccessibleEvents::textReplaced() {
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent event(&memo_, 0);
    QAccessible::updateAccessibility(&event);
}

void TMemoAccessibleEvents::announcePendingInsert() {
    const PendingInsert insert = std::exchange(pendingInsert_, PendingInsert());
    // An insert that did not happen (memory ran out) left the length as it was.
    if (insert.length <= 0 ||
        memo_.SendScintilla(Sci::SCI_GETLENGTH) != insert.lengthBefore + insert.length)
        return;
    const QString inserted =
        insert.length <= kLargestAnnouncedChange
            ? memo_.textBetween(insert.position, insert.position + insert.length)
            : QString();
    QAccessibleTextInsertEvent event(&memo_, insert.offset, inserted);
    QAccessible::updateAccessibility(&event);
}

void TMemoAccessibleEvents::announceCaretAndSelection() {
    const long caret = memo_.SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long anchor = memo_.SendScintilla(Sci::SCI_GETANCHOR);
    // A screen reader hears of a selection only from this event: a selection that grows or
    // goes where the caret stays (Select All at the start, Left out of a selection at its
    // start) moves no caret. Empty selections are all the same one.
    const SelectedRange selected =
        caret == anchor ? SelectedRange()
                        : SelectedRange{std::min(anchor, caret), std::max(anchor, caret)};
    if (selected != announcedSelection_) {
        announcedSelection_ = selected;
        QAccessibleTextSelectionEvent event(&memo_, int(memo_.characterIndex(selected.start)),
                                            int(memo_.characterIndex(selected.end)));
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextCursorEvent event(&memo_, int(memo_.characterIndex(caret)));
    QAccessible::updateAccessibility(&event);
}
