#include "platform/TMemo.h"

#include "platform/ClipboardText.h"
#include "platform/TApplication.h"
#include "platform/TMemoAccessible.h"
#include "platform/VirtualKeys.h"
#include "textfile/CodePage.h"
#include "textfile/EditorText.h"
#include "textfile/Exception.h"
#include "textfile/LineBreaks.h"
#include "textfile/TemplateFile.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The editor hears of a change before it is made, never after: for every change Scintilla
// reports after the fact, QScintilla's own accessibility layer steps through the text from its
// start to turn the position into an offset, whether or not anyone listens, and a key typed at
// the end of 100 MiB took a second. Before the change the position is the same, and what an
// insert put in is read at the next change or once the event loop is back. Every insertion is
// also first offered (SC_MOD_INSERTCHECK), whichever door it came by, and held to the capacity
// there.
constexpr long kChangeEvents = QsciScintillaBase::SC_MOD_BEFOREINSERT |
                               QsciScintillaBase::SC_MOD_BEFOREDELETE |
                               QsciScintillaBase::SC_MOD_INSERTCHECK;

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

// The text of what is pasted or dropped, in UTF-8: the editor's own copy as it was made,
// another program's converted.
std::string pastedText(const QMimeData* source) {
    if (const auto* own = qobject_cast<const ClipboardText*>(source))
        return std::string(own->utf8().constData(), size_t(own->utf8().size()));
    return source->text().toStdString();
}

QString restricted(const QString& text) {
    return QString::fromStdString(textfile::restrictToCodePage(text.toStdString()));
}

// Stops the editor redrawing while its text is replaced, and repaints it once afterwards,
// also when the replacement fails.
class RedrawSuspended {
public:
    explicit RedrawSuspended(QWidget* viewport) : viewport_(viewport) {
        viewport_->setUpdatesEnabled(false);
    }
    ~RedrawSuspended() {
        viewport_->setUpdatesEnabled(true);
        viewport_->update();
    }

private:
    QWidget* viewport_;
};

} // namespace

TMemo::TMemo(QWidget* parent) : QsciScintilla(parent) {
    qscintillaDocument_ = send(SCI_GETDOCPOINTER);
    send(SCI_ADDREFDOCUMENT, 0, qscintillaDocument_);
    useFreshDocument();
    configureAsPlainMemo();
    bindPlainEditorKeys();
    // QScintilla fixes a font of its own; the memo takes its window's, as any control does.
    QWidget::setFont(QFont());
    applyPaletteAndFont();
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, auto&&...) {
                textChanged(position, type, length);
            });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        announcePendingInsert();
        if (QAccessible::isActive() && (updated & SC_UPDATE_SELECTION))
            announceCaretAndSelection();
    });
    TMemoAccessible::install();
}

TMemo::~TMemo() {
    send(SCI_SETDOCPOINTER, 0, qscintillaDocument_);
    send(SCI_RELEASEDOCUMENT, 0, qscintillaDocument_);
}

// A plain memo styles nothing, so its document keeps no style byte beside each text byte: half
// the memory of a large file. Also the way out after memory ran out in the middle of a change,
// after which Scintilla's document refuses every later one.
void TMemo::useFreshDocument() {
    const long document = send(SCI_CREATEDOCUMENT, 0, SC_DOCUMENTOPTION_STYLES_NONE);
    send(SCI_SETDOCPOINTER, 0, document);
    send(SCI_RELEASEDOCUMENT, 0, document); // the editor holds it now
    configureDocument();
    characterIndexAllocated_ = false;
}

// What Scintilla keeps with the document rather than the view.
void TMemo::configureDocument() {
    setUtf8(true);
    send(SCI_SETEOLMODE, SC_EOL_CRLF);
}

void TMemo::configureAsPlainMemo() {
    send(SCI_SETPASTECONVERTENDINGS, 1);
    send(SCI_SETMODEVENTMASK, kChangeEvents);
    setWrapMode(WrapNone);
    setEolVisibility(false);
    setWhitespaceVisibility(WsInvisible);
    setIndentationGuides(false);
    setCaretLineVisible(false);
    setFolding(NoFoldStyle);
    setBraceMatching(NoBraceMatch);
    setAutoIndent(false);
    setAutoCompletionSource(AcsNone);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    send(SCI_SETMARGINLEFT, 0, 2);
    send(SCI_SETMARGINRIGHT, 0, 2);
    // Plain memo: Alt+drag selects text like a plain drag, never a rectangle.
    send(SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_SUPER);
    send(SCI_SETMULTIPLESELECTION, 0);
    send(SCI_SETSCROLLWIDTH, 1);
    send(SCI_SETSCROLLWIDTHTRACKING, 1);
    send(SCI_SETENDATLASTLINE, 1);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    showBytesTheCodePageLacks();
}

// A byte the code page cannot show stands in the text as a private character of its own
// (textfile::CodePageConverter); it is drawn as Scintilla draws a byte that is no UTF-8, its
// value in a box ("x98"), so that it is seen, and told from any other.
void TMemo::showBytesTheCodePageLacks() {
    for (unsigned b = 0x80; b < 0x100; ++b) {
        char character[4];
        const char* const end =
            textfile::writeUtf8(textfile::CodePageConverter::kByteShown + (b - 0x80), character);
        const std::string key(character, size_t(end - character));
        const QByteArray shown = QByteArray("x") + QByteArray::number(b, 16).toUpper();
        send(SCI_SETREPRESENTATION, reinterpret_cast<unsigned long>(key.c_str()),
             reinterpret_cast<long>(shown.constData()));
    }
}

// Text, caret, selection and background in the desktop's colours, light or dark. The default
// style carries them, and clearing the styles copies it into every other one.
void TMemo::applyPaletteAndFont() {
    const QPalette& colours = palette();
    const auto rgb = [](const QColor& c) {
        return long(c.red() | c.green() << 8 | c.blue() << 16);
    };
    send(SCI_STYLESETFORE, STYLE_DEFAULT, rgb(colours.color(QPalette::Text)));
    send(SCI_STYLESETBACK, STYLE_DEFAULT, rgb(colours.color(QPalette::Base)));
    applyWidgetFont();
    send(SCI_STYLECLEARALL);
    send(SCI_SETCARETFORE, rgb(colours.color(QPalette::Text)));
    send(SCI_SETSELFORE, 1, rgb(colours.color(QPalette::HighlightedText)));
    send(SCI_SETSELBACK, 1, rgb(colours.color(QPalette::Highlight)));
}

void TMemo::bindPlainEditorKeys() {
    send(SCI_CLEARALLCMDKEYS);
    constexpr int shift = SCMOD_SHIFT, ctrl = SCMOD_CTRL, alt = SCMOD_ALT;
    struct Binding {
        int key;
        int modifiers;
        int command;
    };
    static constexpr Binding bindings[] = {
        {SCK_LEFT, 0, SCI_CHARLEFT},
        {SCK_LEFT, shift, SCI_CHARLEFTEXTEND},
        {SCK_LEFT, ctrl, SCI_WORDLEFT},
        {SCK_LEFT, ctrl | shift, SCI_WORDLEFTEXTEND},
        {SCK_RIGHT, 0, SCI_CHARRIGHT},
        {SCK_RIGHT, shift, SCI_CHARRIGHTEXTEND},
        {SCK_RIGHT, ctrl, SCI_WORDRIGHT},
        {SCK_RIGHT, ctrl | shift, SCI_WORDRIGHTEXTEND},
        {SCK_UP, 0, SCI_LINEUP},
        {SCK_UP, shift, SCI_LINEUPEXTEND},
        {SCK_UP, ctrl, SCI_LINEUP},
        {SCK_UP, ctrl | shift, SCI_LINEUPEXTEND},
        {SCK_DOWN, 0, SCI_LINEDOWN},
        {SCK_DOWN, shift, SCI_LINEDOWNEXTEND},
        {SCK_DOWN, ctrl, SCI_LINEDOWN},
        {SCK_DOWN, ctrl | shift, SCI_LINEDOWNEXTEND},
        {SCK_HOME, 0, SCI_HOME},
        {SCK_HOME, shift, SCI_HOMEEXTEND},
        {SCK_HOME, ctrl, SCI_DOCUMENTSTART},
        {SCK_HOME, ctrl | shift, SCI_DOCUMENTSTARTEXTEND},
        {SCK_END, 0, SCI_LINEEND},
        {SCK_END, shift, SCI_LINEENDEXTEND},
        {SCK_END, ctrl, SCI_DOCUMENTEND},
        {SCK_END, ctrl | shift, SCI_DOCUMENTENDEXTEND},
        {SCK_PRIOR, 0, SCI_PAGEUP},
        {SCK_PRIOR, shift, SCI_PAGEUPEXTEND},
        {SCK_NEXT, 0, SCI_PAGEDOWN},
        {SCK_NEXT, shift, SCI_PAGEDOWNEXTEND},
        {SCK_DELETE, 0, SCI_CLEAR},
        {SCK_DELETE, ctrl, SCI_DELWORDRIGHT},
        {SCK_DELETE, shift, SCI_CUT},
        {SCK_INSERT, ctrl, SCI_COPY},
        {SCK_INSERT, shift, SCI_PASTE},
        {SCK_BACK, 0, SCI_DELETEBACK},
        {SCK_BACK, shift, SCI_DELETEBACK},
        {SCK_BACK, ctrl, SCI_DELWORDLEFT},
        {SCK_BACK, alt, SCI_UNDO},
        {SCK_RETURN, 0, SCI_NEWLINE},
        {SCK_RETURN, shift, SCI_NEWLINE},
        {SCK_ESCAPE, 0, SCI_CANCEL},
        {'A', ctrl, SCI_SELECTALL},
        {'C', ctrl, SCI_COPY},
        {'X', ctrl, SCI_CUT},
        {'V', ctrl, SCI_PASTE},
        {'Z', ctrl, SCI_UNDO},
        {'Y', ctrl, SCI_REDO},
        {'Z', ctrl | shift, SCI_REDO},
    };
    for (const auto& b : bindings)
        send(SCI_ASSIGNCMDKEY, b.key | (b.modifiers << 16), b.command);
}

// Changes above this many bytes are announced without their text: a screen reader reads
// typed and pasted text, not a whole file being loaded, and the bus should not carry it.
constexpr int kLargestAnnouncedChange = 4096;

void TMemo::textChanged(int position, int type, int length) {
    if (type & SC_MOD_INSERTCHECK) {
        guardCapacity(length);
        return;
    }
    // An insertion refused at its check is still announced, with nothing in it.
    if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) || length <= 0)
        return;
    modified_ = true;
    announcePendingInsert();
    if (!QAccessible::isActive())
        return;
    const int offset = int(characterIndex(position));
    if (type & SC_MOD_BEFOREINSERT) {
        pendingInsert_ = {offset, position, length, send(SCI_GETLENGTH)};
        QMetaObject::invokeMethod(this, &TMemo::announcePendingInsert, Qt::QueuedConnection);
        return;
    }
    const QString removed =
        length <= kLargestAnnouncedChange ? textBetween(position, position + length) : QString();
    QAccessibleTextRemoveEvent event(this, offset, removed);
    QAccessible::updateAccessibility(&event);
}

void TMemo::announcePendingInsert() {
    const PendingInsert insert = std::exchange(pendingInsert_, PendingInsert());
    // An insert that did not happen (memory ran out) left the length as it was.
    if (insert.length <= 0 || send(SCI_GETLENGTH) != insert.lengthBefore + insert.length)
        return;
    const QString inserted = insert.length <= kLargestAnnouncedChange
                                 ? textBetween(insert.position, insert.position + insert.length)
                                 : QString();
    QAccessibleTextInsertEvent event(this, insert.offset, inserted);
    QAccessible::updateAccessibility(&event);
}

void TMemo::announceCaretAndSelection() {
    const long caret = send(SCI_GETCURRENTPOS);
    const long anchor = send(SCI_GETANCHOR);
    // A screen reader hears of a selection only from this event: a selection that grows or
    // goes where the caret stays (Select All at the start, Left out of a selection at its
    // start) moves no caret. Empty selections are all the same one.
    const SelectedRange selected =
        caret == anchor ? SelectedRange()
                        : SelectedRange{std::min(anchor, caret), std::max(anchor, caret)};
    if (selected != announcedSelection_) {
        announcedSelection_ = selected;
        QAccessibleTextSelectionEvent event(this, int(characterIndex(selected.start)),
                                            int(characterIndex(selected.end)));
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextCursorEvent event(this, int(characterIndex(caret)));
    QAccessible::updateAccessibility(&event);
}

void TMemo::keyDown(QKeyEvent* event) { raiseKeyDown(virtualKeyOf(event), event->modifiers()); }

void TMemo::raiseKeyDown(quint16 key, Qt::KeyboardModifiers modifiers) {
    if (onKeyDown_)
        Application::call([&] { onKeyDown_(this, key, modifiers); });
}

bool TMemo::roomFor(size_t added, bool selectionGoes) const {
    const auto bytes = size_t(send(SCI_GETLENGTH));
    // A character takes at least one byte: most texts are far from the capacity, and this
    // costs nothing per key.
    if (bytes <= capacity_ && added <= capacity_ - bytes)
        return true;
    size_t kept = codePageBytesBetween(0, long(bytes));
    if (selectionGoes)
        kept -= codePageBytesBetween(send(SCI_GETSELECTIONSTART), send(SCI_GETSELECTIONEND));
    return kept <= capacity_ && added <= capacity_ - kept;
}

// The one place every insertion passes. A door that knows its text (typing, Enter, the input
// method, paste and drop, the accessible interface) has counted it exactly before the selection
// went, so that a refused edit changes nothing; what it let through passes here. Any other
// insertion is held to the capacity by its length in UTF-8, which no character is shorter
// than. Undo and redo pass no insertion check, and only bring back texts that were within it.
void TMemo::guardCapacity(long length) {
    const long admittedMime = std::exchange(admittedMimeBytes_, -1);
    // The insertion check comes after any selection it replaces has gone.
    if (admitting_ > 0 || length == admittedMime || roomFor(size_t(length), false))
        return;
    SendScintilla(SCI_CHANGEINSERTION, 0UL, "");
    QApplication::beep();
}

// What happens inside passed the door's own exact check of the capacity.
class TMemo::Admitted {
public:
    explicit Admitted(TMemo* memo) : memo_(memo) { ++memo_->admitting_; }
    ~Admitted() { --memo_->admitting_; }
    Admitted(const Admitted&) = delete;
    Admitted& operator=(const Admitted&) = delete;

private:
    TMemo* memo_;
};

bool TMemo::refuseBeyondCapacity(size_t added) const {
    if (roomFor(added))
        return false;
    QApplication::beep();
    return true;
}

bool TMemo::refuseLongLine(std::string_view utf8) const {
    const long start = send(SCI_GETSELECTIONSTART);
    const long end = send(SCI_GETSELECTIONEND);
    const long lineStart = send(SCI_POSITIONFROMLINE, send(SCI_LINEFROMPOSITION, start));
    const long lineEnd = send(SCI_GETLINEENDPOSITION, send(SCI_LINEFROMPOSITION, end));
    // Most lines are short: their bytes of UTF-8 bound their bytes of the code page.
    if (size_t(lineEnd - lineStart) + utf8.size() <= kLongestLine)
        return false;
    // The line before the selection, the text's lines, then the line after it, as the load
    // would measure them.
    textfile::LineLengths lines;
    lines.add(size_t(codePageBytesBetween(lineStart, start)));
    textfile::EditorTextConverter inserted;
    inserted.measure(textfile::utf8ToCodePage(utf8), true);
    lines = lines.then(inserted.lines());
    lines.add(size_t(codePageBytesBetween(end, lineEnd)));
    if (lines.longestOfAll() <= kLongestLine)
        return false;
    QApplication::beep();
    return true;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    keyDown(event);
    // Ctrl and Alt combinations are commands, never text.
    const bool command =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Enter inserts CR LF; typed text its characters.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const std::string text = event->text().toStdString();
    const size_t typed = enter ? 2 : command ? 0 : textfile::codePageLength(text);
    if (typed > 0 && (refuseBeyondCapacity(typed) || (!enter && refuseLongLine(text)))) {
        event->accept();
        return;
    }
    const Admitted admitted(this);
    if (command) {
        if (!event->text().isEmpty()) {
            QKeyEvent commandOnly(event->type(), event->key(), event->modifiers(), QString(),
                                  event->isAutoRepeat(), event->count());
            QsciScintilla::keyPressEvent(&commandOnly);
            event->setAccepted(commandOnly.isAccepted());
            return;
        }
    } else if (const QString text = restricted(event->text()); text != event->text()) {
        QKeyEvent inCodePage(event->type(), event->key(), event->modifiers(), text,
                             event->isAutoRepeat(), event->count());
        QsciScintilla::keyPressEvent(&inCodePage);
        event->setAccepted(inCodePage.isAccepted());
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void TMemo::inputMethodEvent(QInputMethodEvent* event) {
    // A key an input method takes is still a key-down, with the key code that says so, and the
    // caret where it stood before the key: the panels follow a composing user too. (A change
    // of nothing, such as a focus change clearing no composition, is no key.)
    const bool preedit = !event->preeditString().isEmpty();
    if (!event->commitString().isEmpty() || preedit || preeditShown_) {
        preeditShown_ = preedit;
        raiseKeyDown(VirtualKey::ProcessKey, QGuiApplication::keyboardModifiers());
    }
    if (const std::string committed = event->commitString().toStdString();
        !committed.empty() &&
        (refuseBeyondCapacity(textfile::codePageLength(committed)) || refuseLongLine(committed))) {
        event->accept();
        return;
    }
    const QString commit = restricted(event->commitString());
    if (commit != event->commitString())
        event->setCommitString(commit, event->replacementStart(), event->replacementLength());
    // QScintilla shows the unfinished text inside the document; only what is committed is a
    // change of the text.
    const bool wasModified = modified_;
    // The unfinished text is admitted too: it comes and goes as QScintilla keeps count of it,
    // and refusing it would leave QScintilla removing text that is not the composition.
    const Admitted admitted(this);
    QsciScintilla::inputMethodEvent(event);
    modified_ = wasModified || !commit.isEmpty() || event->replacementLength() > 0;
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
    if (!source->hasText())
        return false;
    const std::string text = pastedText(source);
    // A byte of UTF-8 is at most one in the code page, a lone line break two: first the bound,
    // and the exact count only near the capacity.
    mimeAdmitted_ =
        (roomFor(2 * text.size()) || !refuseBeyondCapacity(codePageLengthOfPasted(text))) &&
        !refuseLongLine(text);
    return mimeAdmitted_;
}

QByteArray TMemo::fromMimeData(const QMimeData* source, bool& rectangular) const {
    rectangular = false;
    if (!source->hasText())
        return {};
    const std::string text =
        textfile::normaliseLineBreaks(textfile::restrictToCodePage(pastedText(source)));
    // Paste and drop ask canInsertFromMimeData first; what it admitted is this text.
    admittedMimeBytes_ = std::exchange(mimeAdmitted_, false) ? long(text.size()) : -1;
    return QByteArray(text.data(), qsizetype(text.size()));
}

QMimeData* TMemo::toMimeData(const QByteArray& text, bool rectangular) const {
    // The memo selects no rectangles; a rectangular copy keeps QScintilla's own form.
    return rectangular ? QsciScintilla::toMimeData(text, rectangular) : new ClipboardText(text);
}

void TMemo::paintEvent(QPaintEvent* event) {
    try {
        QsciScintilla::paintEvent(event);
        toldPaintFailed_ = false;
    } catch (const std::bad_alloc&) {
        // Laying out a line of hundreds of megabytes can take more memory than there is. The
        // text stays as it is, and Save writes it; what could not be drawn is left blank, and
        // the user is told once, after the paint, not at every repaint.
        QPainter(viewport()).fillRect(event->rect(), palette().color(QPalette::Base));
        if (!toldPaintFailed_) {
            toldPaintFailed_ = true;
            QTimer::singleShot(0, this, [] { Application::handleException(std::bad_alloc()); });
        }
    }
}

void TMemo::changeEvent(QEvent* event) {
    QsciScintilla::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        applyPaletteAndFont();
}

// The editor shows the widget's font, which it takes from the window. Scintilla sizes fonts in
// points only, so a font given in pixels is converted for it.
void TMemo::applyWidgetFont() {
    const QFont shown = font();
    const double points =
        shown.pointSizeF() > 0 ? shown.pointSizeF() : shown.pixelSize() * 72.0 / logicalDpiY();
    // The family the font matched, not the one asked for: "MS Sans Serif" is rarely installed.
    const QByteArray family = QFontInfo(shown).family().toUtf8();
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, family.constData());
    send(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT, std::lround(points * 100));
    send(SCI_STYLESETBOLD, STYLE_DEFAULT, shown.bold());
    send(SCI_STYLESETITALIC, STYLE_DEFAULT, shown.italic());
}

void TMemo::focusInEvent(QFocusEvent* event) {
    send(SCI_HIDESELECTION, 0);
    QsciScintilla::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent* event) {
    // A dropped menu takes the keyboard but not the focus: the selection stays visible under it.
    if (event->reason() != Qt::PopupFocusReason)
        send(SCI_HIDESELECTION, 1);
    QsciScintilla::focusOutEvent(event);
}

std::string TMemo::textBytes() const {
    const auto length = size_t(send(SCI_GETLENGTH));
    const auto* utf8 = reinterpret_cast<const char*>(send(SCI_GETCHARACTERPOINTER));
    return textfile::utf8ToCodePage(std::string_view(utf8, length));
}

void TMemo::setTextBytes(std::string_view bytes) {
    if (bytes.size() > capacity_)
        throw Exception(textfile::kCapacityMessage);
    const std::string utf8 = textfile::codePageToUtf8(bytes);
    replaceText([&](textfile::EditorTextSink& sink) {
        sink.reserve(utf8.size());
        sink.append(utf8.data(), utf8.size());
    });
}

namespace {

// Room left in the storage beyond the loaded text. Scintilla grows its storage, copying all
// of it, whenever what is left is no more than what it needs: for the terminating byte that
// the first Save asks for, and for the first keys typed. Without it the first Save of a
// 100 MiB file would cost three times as much as the next one. Kept small, since the room is
// filled with zeros and so costs its pages at every Open.
constexpr size_t kRoomForEdits = size_t(64) << 10;

// Scintilla's storage made once at its full size, then filled a piece at a time. Scintilla
// reports running out of memory as a status, not an exception.
class ScintillaSink : public textfile::EditorTextSink {
public:
    explicit ScintillaSink(QsciScintillaBase* editor) : editor_(editor) {}
    void reserve(size_t length) override {
        editor_->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, length + kRoomForEdits);
        check();
    }
    void append(const char* utf8, size_t length) override {
        editor_->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, length, utf8);
        check();
    }
    size_t longestLine() const override { return TMemo::kLongestLine; }

private:
    void check() const {
        if (editor_->SendScintilla(QsciScintillaBase::SCI_GETSTATUS) !=
            QsciScintillaBase::SC_STATUS_OK)
            throw std::bad_alloc();
    }
    QsciScintillaBase* editor_;
};

} // namespace

// A change of the whole text that is no user's edit: no change notified (QScintilla would copy
// the whole text into a QString for its accessibility event, whether or not anyone listens)
// and nothing kept for undo (that would copy all of the old text). Both come back whatever
// happens, or the editor would stop telling edits from then on.
class TMemo::Unrecorded {
public:
    explicit Unrecorded(const TMemo* memo) : memo_(memo) {
        memo_->send(SCI_SETMODEVENTMASK, 0);
        memo_->send(SCI_SETUNDOCOLLECTION, 0);
    }
    ~Unrecorded() {
        memo_->send(SCI_SETUNDOCOLLECTION, 1);
        memo_->send(SCI_SETMODEVENTMASK, kChangeEvents);
    }
    Unrecorded(const Unrecorded&) = delete;
    Unrecorded& operator=(const Unrecorded&) = delete;

private:
    const TMemo* memo_;
};

void TMemo::replaceText(const std::function<void(textfile::EditorTextSink&)>& fill) {
    const Unrecorded unrecorded(this);
    releaseCharacterIndex();
    send(SCI_CLEARALL);
    modified_ = false;
    try {
        ScintillaSink sink(this);
        fill(sink);
    } catch (const std::bad_alloc&) {
        // Memory running out is a text too large for this machine: refused like one beyond
        // the capacity, with the editor empty and working.
        send(SCI_SETSTATUS, SC_STATUS_OK);
        useFreshDocument();
        throw Exception(textfile::kCapacityMessage);
    } catch (...) {
        send(SCI_CLEARALL);
        throw;
    }
    send(SCI_EMPTYUNDOBUFFER);
    if (QAccessible::isActive()) {
        // The new text is announced as the caret's new place, not carried over the bus whole.
        QAccessibleTextCursorEvent event(this, 0);
        QAccessible::updateAccessibility(&event);
    }
}

void TMemo::clear() {
    // Emptying is no edit to undo.
    const Unrecorded unrecorded(this);
    send(SCI_CLEARALL);
    send(SCI_EMPTYUNDOBUFFER);
    modified_ = false;
}

bool TMemo::loadFromFile(const QString& fileName) {
    RedrawSuspended suspended(viewport());
    const std::string path = QFile::encodeName(fileName).toStdString();
    bool whole = false;
    fileName_.clear();
    file_ = textfile::FileIdentity();
    textfile::FileIdentity opened;
    replaceText([&](textfile::EditorTextSink& sink) {
        whole = textfile::loadTemplateFile(path, capacity_, sink, &opened);
        // The first line laid out as the first paint will lay it out: a line of hundreds of
        // megabytes may take more memory than there is, and is then refused like the text.
        send(SCI_POINTXFROMPOSITION, 0, 0);
    });
    fileName_ = path;
    file_ = opened;
    return whole;
}

QStringList TMemo::keptCopies() const {
    QStringList copies;
    for (const std::string& copy : textfile::keptCopiesOf(file_))
        copies.append(QFile::decodeName(QByteArray::fromStdString(copy)));
    return copies;
}

void TMemo::saveToFile(const QString& fileName) {
    const std::string_view utf8(reinterpret_cast<const char*>(send(SCI_GETCHARACTERPOINTER)),
                                size_t(send(SCI_GETLENGTH)));
    const std::string path = QFile::encodeName(fileName).toStdString();
    const textfile::FileIdentity expected = path == fileName_ ? file_ : textfile::FileIdentity();
    file_ = textfile::writeTemplateFileFromEditor(path, utf8, expected);
    fileName_ = path;
}

// Scintilla's line character index finds a character offset in logarithmic time, but keeping
// it up costs a pass over every inserted text, three times what the insert itself costs. So it
// is built only when an offset is wanted far from a line start (a screen reader, a long
// selection), and dropped again when a new text is loaded.
void TMemo::ensureCharacterIndex() const {
    if (!characterIndexAllocated_) {
        send(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
        characterIndexAllocated_ = true;
    }
}

void TMemo::releaseCharacterIndex() {
    if (characterIndexAllocated_) {
        send(SCI_RELEASELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
        characterIndexAllocated_ = false;
    }
}

long TMemo::codePageBytesBetween(long from, long to) const {
    // A byte a character in a single-byte code page; in a double-byte one counted.
    if (!textfile::systemCodePage().doubleByte())
        return charactersBetween(from, to);
    const auto* utf8 = reinterpret_cast<const char*>(send(SCI_GETRANGEPOINTER, from, to - from));
    return long(textfile::codePageLength(std::string_view(utf8, size_t(to - from))));
}

long TMemo::charactersBetween(long from, long to) const {
    // Counting directly is cheaper than the index up to a few pages of text.
    constexpr long kCountedDirectly = 64L * 1024;
    if (to - from <= kCountedDirectly)
        return send(SCI_COUNTCHARACTERS, from, to);
    return characterIndex(to) - characterIndex(from);
}

long TMemo::characterIndex(long position) const {
    ensureCharacterIndex();
    const long line = send(SCI_LINEFROMPOSITION, position);
    const long lineStart = send(SCI_POSITIONFROMLINE, line);
    return send(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF32) +
           send(SCI_COUNTCHARACTERS, lineStart, position);
}

long TMemo::positionOfCharacter(long index) const {
    index = std::clamp(index, 0L, characterCount());
    ensureCharacterIndex();
    const long line = send(SCI_LINEFROMINDEXPOSITION, index, SC_LINECHARACTERINDEX_UTF32);
    const long lineStart = send(SCI_POSITIONFROMLINE, line);
    const long into = index - send(SCI_INDEXPOSITIONFROMLINE, line, SC_LINECHARACTERINDEX_UTF32);
    return into == 0 ? lineStart : send(SCI_POSITIONRELATIVE, lineStart, into);
}

long TMemo::characterCount() const { return characterIndex(send(SCI_GETLENGTH)); }

QString TMemo::textBetween(long fromPosition, long toPosition) const {
    const auto* utf8 = reinterpret_cast<const char*>(
        send(SCI_GETRANGEPOINTER, fromPosition, toPosition - fromPosition));
    return QString::fromUtf8(utf8, toPosition - fromPosition);
}

void TMemo::replaceSelectionWith(const QString& text) {
    const std::string bytes =
        textfile::normaliseLineBreaks(textfile::restrictToCodePage(text.toStdString()));
    // Refused before the selection goes, so that a refused replace removes nothing.
    if (refuseBeyondCapacity(textfile::codePageLength(bytes)) || refuseLongLine(bytes))
        return;
    const Admitted admitted(this);
    send(SCI_REPLACESEL, 0, reinterpret_cast<long>(bytes.c_str()));
}

void TMemo::wheelEvent(QWheelEvent* event) {
    // A plain editor has no zoom: Ctrl with the wheel scrolls like the wheel alone.
    if (event->modifiers() & Qt::ControlModifier) {
        QWheelEvent plain(event->position(), event->globalPosition(), event->pixelDelta(),
                          event->angleDelta(), event->buttons(),
                          event->modifiers() & ~Qt::ControlModifier, event->phase(),
                          event->inverted());
        QsciScintilla::wheelEvent(&plain);
        return;
    }
    QsciScintilla::wheelEvent(event);
}

QPoint TMemo::caretPos() const {
    const long caret = send(SCI_GETCURRENTPOS);
    const long selectionEnd = std::max(caret, send(SCI_GETANCHOR));
    const long row = send(SCI_LINEFROMPOSITION, selectionEnd);
    const long caretRow = send(SCI_LINEFROMPOSITION, caret);
    const long column = charactersBetween(send(SCI_POSITIONFROMLINE, caretRow), selectionEnd);
    return QPoint(int(column), int(row));
}

bool TMemo::hasSelection() const { return send(SCI_GETSELECTIONEMPTY) == 0; }
