#pragma once

#include <Qsci/qsciscintillabase.h>

#include <cstddef>
#include <string>
#include <string_view>

class CharacterIndex;

// Holds every edit of the memo to its capacity, in bytes of the code page, so that every saved
// file can be opened again, and to the longest line the editor lays out. An edit beyond either
// is refused as the system edit control refuses one past its maximum: nothing, and a beep.
//
// Two checks serve. A door that knows its text (typing, Enter, the input method, paste and
// drop, the accessible interface) counts it exactly before the selection goes, so that a
// refused edit changes nothing. Then every insertion, whichever door it came by, passes
// Scintilla's insertion check (SC_MOD_INSERTCHECK, after any selection it replaces has gone):
// what a door admitted passes there; any other insertion is held to the capacity by its length
// in UTF-8, which no character is shorter than. Undo and redo pass no insertion check, and only
// bring back texts that were within it.
class CapacityGuard {
public:
    CapacityGuard(const QsciScintillaBase& editor, const CharacterIndex& characters,
                  size_t capacity, size_t longestLine)
        : editor_(editor), characters_(characters), capacity_(capacity), longestLine_(longestLine) {
    }

    size_t capacity() const { return capacity_; }
    void setCapacity(size_t bytes) { capacity_ = bytes; }

    // A door's check of `utf8`, `added` bytes in the code page, about to replace the selection:
    // true, after a beep, where it takes the text past the capacity or makes a line longer than
    // the longest.
    bool refuse(size_t added, std::string_view utf8) const;
    // The same for a line break, which ends a line rather than lengthens one.
    bool refuseBeyondCapacity(size_t added) const;
    // Paste and drop: whether the text, as another program or the editor gave it, may replace
    // the selection; beeps where not. The text converted next (pasteConverted) is then admitted.
    bool admitPaste(const std::string& utf8);
    // The text admitPaste let in, as the editor will insert it: its insertion passes.
    void pasteConverted(long bytes);
    // Scintilla's check of an insertion of `length` bytes about to be made.
    void checkInsertion(long length);

    // While one is held, insertions pass the insertion check: the door counted them already.
    class Admitted {
    public:
        explicit Admitted(CapacityGuard& guard) : guard_(guard) { ++guard_.admitting_; }
        ~Admitted() { --guard_.admitting_; }
        Admitted(const Admitted&) = delete;
        Admitted& operator=(const Admitted&) = delete;

    private:
        CapacityGuard& guard_;
    };

private:
    // Whether replacing the selection (or, without `selectionGoes`, inserting beside it) with
    // `added` bytes keeps the text within the capacity.
    bool roomFor(size_t added, bool selectionGoes = true) const;
    bool refuseLongLine(std::string_view utf8) const;
    long send(unsigned msg, unsigned long w = 0, long l = 0) const {
        return editor_.SendScintilla(msg, w, l);
    }

    const QsciScintillaBase& editor_;
    const CharacterIndex& characters_;
    size_t capacity_;
    const size_t longestLine_;
    // invariant: the number of Admitted scopes alive; above 0 exactly while a door that
    // counted its text runs, and every insertion check then passes.
    int admitting_ = 0;
    // invariant: true only from admitPaste letting a text in to the pasteConverted that turns
    // it into the bytes inserted; false again after.
    bool pasteAdmitted_ = false;
    // invariant: the length of the admitted paste's bytes from pasteConverted to the insertion
    // check that consumes it; -1 at every other time, so a check passes by it at most once.
    long admittedPasteBytes_ = -1;
};
