#pragma once

class TMemo;

// What the memo tells a screen reader as its text, caret and selection change, in character
// offsets.
//
// The memo hears of a change before it is made, never after: for every change Scintilla
// reports after the fact, QScintilla's own accessibility layer steps through the text from its
// start to turn the position into an offset, whether or not anyone listens, and a key typed at
// the end of 100 MiB took a second. Before the change the position is the same, and what an
// insert put in is read at the next change or once the event loop is back.
class TMemoAccessibleEvents {
public:
    explicit TMemoAccessibleEvents(TMemo& memo) : memo_(memo) {}

    // A change about to be made: an insert of `length` bytes at `position`, or a delete.
    void changeAhead(long position, bool insert, long length);
    // Scintilla updated the view; `selectionMoved` when the caret or selection may have.
    void viewUpdated(bool selectionMoved);
    // The whole text replaced, as no edit: told as the caret's new place, not carried over the
    // bus whole.
    void textReplaced();

private:
    // Tells of the last insert, once its text is in: the first thing done at the next change,
    // at the caret's move, and when the event loop is back.
    void announcePendingInsert();
    // Tells where the caret is, and of the selection when it changed.
    void announceCaretAndSelection();

    TMemo& memo_;
    // An insert announced once its text is in: character offset, byte position and length, and
    // the text's length before it; a length of 0 when none is waiting.
    struct PendingInsert {
        int offset = 0;
        long position = 0;
        long length = 0;
        long lengthBefore = 0;
    };
    PendingInsert pendingInsert_;
    // The selection the bridge was last told of, in byte positions; empty when none.
    struct SelectedRange {
        long start = 0;
        long end = 0;
        bool operator==(const SelectedRange&) const = default;
    };
    SelectedRange announcedSelection_;
};
