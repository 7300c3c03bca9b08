// The memo's whole text, on its way in and out: loaded from a file and saved to one, set and
// read as bytes of the code page, replaced as no edit of the user's.
#include "platform/TMemo.h"

#include "textfile/CodePage.h"
#include "textfile/Exception.h"
#include "textfile/TemplateFile.h"

#include <QFile>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {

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

std::string TMemo::textBytes() const {
    const auto length = size_t(send(SCI_GETLENGTH));
    const auto* utf8 = reinterpret_cast<const char*>(send(SCI_GETCHARACTERPOINTER));
    return textfile::utf8ToCodePage(std::string_view(utf8, length));
}

void TMemo::setTextBytes(std::string_view bytes) {
    if (bytes.size() > capacity())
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
    characters_.release();
    emptyText();
    modified_ = false;
    try {
        // Scintilla sets the scroll bars' ranges after every piece it takes, and each change
        // of range posts an event to the scroll area, which wakes the event loop: hundreds for
        // a large file. Both bars are always shown, so the area has nothing to do for them.
        const QSignalBlocker vertical(verticalScrollBar()), horizontal(horizontalScrollBar());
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
    accessibleEvents_.textReplaced();
}

void TMemo::clear() {
    // Emptying is no edit to undo.
    const Unrecorded unrecorded(this);
    emptyText();
    send(SCI_EMPTYUNDOBUFFER);
    modified_ = false;
}

void TMemo::emptyText() {
    send(SCI_CLEARALL);
    // What comes next shows from its start, as from its first line also from its first
    // column: Scintilla keeps the view's horizontal offset through a change of the whole text.
    send(SCI_SETXOFFSET, 0);
}

bool TMemo::loadFromFile(const QString& fileName) {
    RedrawSuspended suspended(viewport());
    const std::string path = QFile::encodeName(fileName).toStdString();
    bool whole = false;
    fileName_.clear();
    file_ = textfile::FileIdentity();
    textfile::FileIdentity opened;
    replaceText([&](textfile::EditorTextSink& sink) {
        whole = textfile::loadTemplateFile(path, capacity(), sink, &opened);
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
