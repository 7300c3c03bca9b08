#pragma once

#include "platform/CapacityGuard.h"
#include "platform/CharacterIndex.h"
#include "platform/KeyDownControl.h"
#include "platform/TMemoAccessibleEvents.h"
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
//
// TMemo.cpp is the memo itself: its set-up, keys, the doors text comes in by, caret, focus and
// palette. TMemoText.cpp is the whole text's way in and out: load, save, replace. Beside it:
// CapacityGuard (how large the text and its lines may grow), CharacterIndex (character offsets)
// and TMemoAccessibleEvents (what a screen reader hears).
namespace textfile {
class EditorTextSink;
}

class TMemo : public QsciScintilla, public KeyDownControl {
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
    void keyDown(QKeyEvent* event) override;
    // An input method's unfinished text is showing.
    bool composing() const override { return preeditShown_; }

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
    long characterIndex(long position) const { return characters_.characterIndex(position); }
    long positionOfCharacter(long index) const { return characters_.positionOfCharacter(index); }
    long characterCount() const { return characters_.characterCount(); }
    QString textBetween(long fromPosition, long toPosition) const;
    // Replaces the selection as a paste would: code page, CR LF breaks.
    void replaceSelectionWith(const QString& text);

    size_t capacity() const { return guard_.capacity(); }
    void setCapacity(size_t bytes) { guard_.setCapacity(bytes); }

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
    // What the memo hears of changes: each before it is made, and every insertion's check
    // (SC_MOD_INSERTCHECK), whichever door it came by.
    static constexpr long kChangeEvents =
        SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE | SC_MOD_INSERTCHECK;
    class Unrecorded;
    void configureAsPlainMemo();
    void showBytesTheCodePageLacks();
    void configureDocument();
    void useFreshDocument();
    void bindPlainEditorKeys();
    void applyPaletteAndFont();
    void applyWidgetFont();
    // Empties the text, the view back at its first line and column; records nothing itself.
    void emptyText();
    // Replaces the whole text with what `fill` gives, as no edit of the user's; raises the
    // capacity error when memory runs out on the way, leaving the editor empty.
    void replaceText(const std::function<void(textfile::EditorTextSink&)>& fill);
    // A change about to be made, or an insertion's check.
    void textChanged(int position, int type, int length);
    // Calls the key-down handler for a key with this code.
    void raiseKeyDown(quint16 key, Qt::KeyboardModifiers modifiers);
    long send(unsigned msg, unsigned long w = 0, long l = 0) const {
        return SendScintilla(msg, w, l);
    }

    KeyDownHandler onKeyDown_;
    // The document QScintilla made, kept aside while the memo uses one of its own and given
    // back before QScintilla takes leave of it.
    long qscintillaDocument_ = 0;
    CharacterIndex characters_{*this};
    // Mutable: QScintilla asks whether a paste may come in through a const method.
    mutable CapacityGuard guard_{*this, characters_, kDefaultCapacity, kLongestLine};
    TMemoAccessibleEvents accessibleEvents_{*this};
    // Whether the user has been told that the text could not be drawn for lack of memory.
    bool toldPaintFailed_ = false;
    bool modified_ = false;
    // An input method's unfinished text is showing.
    bool preeditShown_ = false;
    // The file the text was last loaded from or saved to, and which file stood under its name.
    std::string fileName_;
    textfile::FileIdentity file_;
};
