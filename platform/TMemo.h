#pragma once

#include "textfile/FileIdentity.h"

#include <Qsci/qsciscintilla.h>

#include <QPoint>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The multi-line editor: QScintilla configured as a plain memo. Its text is 8-bit text in the
// code page, whose line breaks are CR LF; inside, Scintilla holds it as UTF-8 so that the
// code page's glyphs show and the clipboard speaks Unicode.
namespace textfile {
class EditorTextSink;
}

class TMemo : public QsciScintilla {
    Q_OBJECT
public:
    // The key-down event: sender, virtual-key code (may be changed), modifiers.
    using KeyDownHandler = std::function<void(QObject*, quint16&, Qt::KeyboardModifiers)>;

    // The largest text, in bytes of the code page, the editor takes. The editor keeps the text
    // in UTF-8 (one to three bytes a character) with its line index and no style bytes, and a
    // file loads a megabyte at a time, so 256 MiB of text costs at most about 2.2 bytes a byte
    // at its peak (measured for a text of nothing but bytes above 0x7F): more than any template
    // file, well inside a desktop's memory. A larger file is refused by its size, before it is
    // read; edits are held to the same capacity, so that every saved file opens again.
    static constexpr size_t kDefaultCapacity = size_t(256) << 20;
    // The longest line, in bytes of the code page, that a file or an edit may make. The editor
    // component lays out a whole line before it paints any of it, and walks all of it at every
    // paint after: about half a second a megabyte of line on a fast machine, twenty seconds for
    // 16 MiB, no answer for minutes beyond. A megabyte keeps the window answering within a
    // second or two.
    static constexpr size_t kLongestLine = size_t(1) << 20;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    void setOnKeyDown(KeyDownHandler handler) { onKeyDown_ = std::move(handler); }
    // Calls the key-down handler for a key the editor itself will not act on.
    void keyDown(QKeyEvent* event);
    // An input method's unfinished text is showing.
    bool composing() const { return preeditShown_; }

    std::string textBytes() const;
    // Replaces the whole text. Raises "Text exceeds memo capacity" when it is refused.
    void setTextBytes(std::string_view bytes);
    void clear() override;
    // Replaces the text with the file's; false when the file was read only in part (what was
    // read is shown, without an error).
    bool loadFromFile(const QString& fileName);
    // Saves the text as the file. Under the name last loaded or saved, that file is what the
    // save expects to find there: another user's file in its place, or one more users may
    // read, is refused ("Cannot create file").
    void saveToFile(const QString& fileName);
    // The copies of the loaded file's old contents that saves which failed or were killed
    // while the file was torn left whole; oldest first.
    QStringList keptCopies() const;

    bool modified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    // Column and row: the row holding the selection's end, and that end's character index
    // minus the index of the caret row's first character (CR LF counts as two).
    QPoint caretPos() const;
    bool hasSelection() const;

    void copyToClipboard() { copy(); }
    void cutToClipboard() { cut(); }
    void pasteFromClipboard() { paste(); }

    // Character offsets (CR LF counts as two) against Scintilla's byte positions, in
    // logarithmic time plus the length of one line.
    long characterIndex(long position) const;
    long positionOfCharacter(long index) const;
    long characterCount() const;
    QString textBetween(long fromPosition, long toPosition) const;
    // Replaces the selection as a paste would: code page, CR LF breaks.
    void replaceSelectionWith(const QString& text);

    size_t capacity() const { return capacity_; }
    void setCapacity(size_t bytes) { capacity_ = bytes; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class Unrecorded;
    void configureAsPlainMemo();
    void showBytesTheCodePageLacks();
    void configureDocument();
    void useFreshDocument();
    void bindPlainEditorKeys();
    void applyPaletteAndFont();
    void applyWidgetFont();
    // Replaces the whole text with what `fill` gives, as no edit of the user's; raises the
    // capacity error when memory runs out on the way, leaving the editor empty.
    void replaceText(const std::function<void(textfile::EditorTextSink&)>& fill);
    // A change about to be made: marks the text modified and tells the accessibility bridge.
    void textChanged(int position, int type, int length);
    // Tells the bridge of the last insert, once its text is in: the first thing the editor
    // does at the next change, at the caret's move, and when the event loop is back.
    void announcePendingInsert();
    // Tells the bridge where the caret is, and of the selection when it changed.
    void announceCaretAndSelection();
    // Whether replacing the selection (or, without `selectionGoes`, inserting beside it) with
    // `added` characters keeps the text within the capacity, so that every saved file can be
    // opened again.
    bool roomFor(size_t added, bool selectionGoes = true) const;
    // Refuses an edit as the system edit control does past its maximum: nothing, and a beep.
    bool refuseBeyondCapacity(size_t added) const;
    // Whether `utf8` put in place of the selection would make a line longer than kLongestLine;
    // beeps where it would.
    bool refuseLongLine(std::string_view utf8) const;
    // Holds an insertion of `length` bytes, about to be made, to the capacity.
    void guardCapacity(long length);
    class Admitted;
    // Calls the key-down handler for a key with this code.
    void raiseKeyDown(quint16 key, Qt::KeyboardModifiers modifiers);
    void ensureCharacterIndex() const;
    void releaseCharacterIndex();
    long charactersBetween(long from, long to) const;
    // The length in the code page of the text between two positions.
    long codePageBytesBetween(long from, long to) const;
    long send(unsigned msg, unsigned long w = 0, long l = 0) const {
        return SendScintilla(msg, w, l);
    }

    KeyDownHandler onKeyDown_;
    // The document QScintilla made, kept aside while the memo uses one of its own and given
    // back before QScintilla takes leave of it.
    long qscintillaDocument_ = 0;
    size_t capacity_ = kDefaultCapacity;
    // Whether the user has been told that the text could not be drawn for lack of memory.
    bool toldPaintFailed_ = false;
    bool modified_ = false;
    // An input method's unfinished text is showing.
    bool preeditShown_ = false;
    mutable bool characterIndexAllocated_ = false;
    // The file the text was last loaded from or saved to, and which file stood under its name.
    std::string fileName_;
    textfile::FileIdentity file_;
    // An insert announced once its text is in: character offset, byte position and length, and
    // the text's length before it.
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
    // Doors running that have checked their insertions against the capacity themselves.
    int admitting_ = 0;
    // canInsertFromMimeData let a text in; fromMimeData then admits it by its length.
    mutable bool mimeAdmitted_ = false;
    mutable long admittedMimeBytes_ = -1;
};
