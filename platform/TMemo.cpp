// The memo itself: QScintilla set up as a plain memo, its keys, the doors text comes in by
// (typing, an input method, paste and drop, the accessible interface), caret, focus, palette.
#include "platform/TMemo.h"

#include "platform/ClipboardText.h"
#include "platform/MemoScrollBarStyle.h"
#include "platform/TApplication.h"
#include "platform/TMemoAccessible.h"
#include "platform/VirtualKeys.h"
#include "textfile/CodePage.h"
#include "textfile/LineBreaks.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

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
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this,
            [this](int updated) { accessibleEvents_.viewUpdated(updated & SC_UPDATE_SELECTION); });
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
    characters_.forget();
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
    verticalScrollBar()->setStyle(memoScrollBarStyle());
    horizontalScrollBar()->setStyle(memoScrollBarStyle());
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

void TMemo::keyDown(QKeyEvent* event) { raiseKeyDown(virtualKeyOf(event), event->modifiers()); }

void TMemo::raiseKeyDown(quint16 key, Qt::KeyboardModifiers modifiers) {
    if (onKeyDown_)
        Application::call([&] { onKeyDown_(this, key, modifiers); });
}

void TMemo::textChanged(int position, int type, int length) {
    if (type & SC_MOD_INSERTCHECK) {
        guard_.checkInsertion(length);
        return;
    }
    // An insertion refused at its check is still announced, with nothing in it.
    if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) || length <= 0)
        return;
    modified_ = true;
    accessibleEvents_.changeAhead(position, type & SC_MOD_BEFOREINSERT, length);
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
    if (typed > 0 && (enter ? guard_.refuseBeyondCapacity(typed) : guard_.refuse(typed, text))) {
        event->accept();
        return;
    }
    const CapacityGuard::Admitted admitted(guard_);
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
        !committed.empty() && guard_.refuse(textfile::codePageLength(committed), committed)) {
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
    const CapacityGuard::Admitted admitted(guard_);
    QsciScintilla::inputMethodEvent(event);
    modified_ = wasModified || !commit.isEmpty() || event->replacementLength() > 0;
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() && guard_.admitPaste(pastedText(source));
}

QByteArray TMemo::fromMimeData(const QMimeData* source, bool& rectangular) const {
    rectangular = false;
    if (!source->hasText())
        return {};
    const std::string text =
        textfile::normaliseLineBreaks(textfile::restrictToCodePage(pastedText(source)));
    // Paste and drop ask canInsertFromMimeData first; what it admitted is this text.
    guard_.pasteConverted(long(text.size()));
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

QString TMemo::textBetween(long fromPosition, long toPosition) const {
    const auto* utf8 = reinterpret_cast<const char*>(
        send(SCI_GETRANGEPOINTER, fromPosition, toPosition - fromPosition));
    return QString::fromUtf8(utf8, toPosition - fromPosition);
}

void TMemo::replaceSelectionWith(const QString& text) {
    const std::string bytes =
        textfile::normaliseLineBreaks(textfile::restrictToCodePage(text.toStdString()));
    // Refused before the selection goes, so that a refused replace removes nothing.
    if (guard_.refuse(textfile::codePageLength(bytes), bytes))
        return;
    const CapacityGuard::Admitted admitted(guard_);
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
    const long column =
        characters_.charactersBetween(send(SCI_POSITIONFROMLINE, caretRow), selectionEnd);
    return QPoint(int(column), int(row));
}

bool TMemo::hasSelection() const { return send(SCI_GETSELECTIONEMPTY) == 0; }
