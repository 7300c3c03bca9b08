/*
 * Offers one UTF-8 text as clipboard data, and turns away X requests for it in an older encoding
 * when memory is short. ClipboardText converts its bytes only when a QString is asked for.
 * SelectionRequestGuard sees X events before Qt does: it tries out the memory an answer would
 * take, then either leaves the request to Qt or sends the refusal itself.
 */
#include "platform/ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>
#include <new>
#include <xcb/xcb.h>

namespace {
const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
} // namespace

ClipboardText::ClipboardText(QByteArray utf8) : utf8_(std::move(utf8)) {}

QStringList ClipboardText::formats() const { return {kPlainText, kUtf8Text}; }

bool ClipboardText::hasFormat(const QString& mimeType) const {
    return mimeType == kPlainText || mimeType == kUtf8Text;
}

QVariant ClipboardText::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!hasFormat(mimeType))
        return {};
    if (type.id() != QMetaType::QString)
        return utf8_; // shared, not copied
    // Qt may ask while it serves another program, with no handler above to catch this, so a failed
    // conversion becomes an empty answer.
    try {
        return QString::fromUtf8(utf8_);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

SelectionRequestGuard::SelectionRequestGuard(QObject* parent) : InstalledNativeFilter(parent) {
    textAtom_ = x11Atom("TEXT");
    clipboardAtom_ = x11Atom("CLIPBOARD");
}

bool SelectionRequestGuard::nativeEventFilter(const QByteArray& eventType, void* message,
                                              qintptr*) {
    // Without the CLIPBOARD atom the selections cannot be told apart, so everything is left to Qt.
    if (eventType != "xcb_generic_event_t" || clipboardAtom_ == 0)
        return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    // The top bit of the type only marks an event sent by another client, so it is masked off
    // before comparing.
    if ((request->response_type & 0x7f) != XCB_SELECTION_REQUEST ||
        (request->target != XCB_ATOM_STRING && request->target != textAtom_))
        return false;
    // FindBuffer stands here for a selection that is neither of the two, which the next check
    // leaves to Qt.
    const QClipboard::Mode mode = request->selection == clipboardAtom_     ? QClipboard::Clipboard
                                  : request->selection == XCB_ATOM_PRIMARY ? QClipboard::Selection
                                                                           : QClipboard::FindBuffer;
    if (mode == QClipboard::FindBuffer)
        return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || !data->hasText())
        return false;
    // Qt makes the UTF-8 a string (two bytes a byte of UTF-8 at first), then the Latin-1 of
    // that (one a character); text of another kind it first makes UTF-8 (three bytes a
    // character of the string).
    const auto* own = qobject_cast<const ClipboardText*>(data);
    // Our own 1000 bytes need 2000 for the string and 1000 for the Latin-1. For other data a
    // character may take 3 + 6 + 1 bytes, hence the 10.
    const size_t needed = own ? 3 * size_t(own->utf8().size()) : 10 * size_t(data->text().size());
    if (void* room = ::operator new(needed + 1, std::nothrow)) {
        // Held where the compiler cannot see it unused, so that the memory is really asked for.
        [[maybe_unused]] static void* volatile lastRoom;
        lastRoom = room;
        ::operator delete(room);
        return false;
    }
    // A notify event whose property is none is how X says a request was refused; the other fields
    // repeat the request so that the asker can match it.
    xcb_selection_notify_event_t declined{};
    declined.response_type = XCB_SELECTION_NOTIFY;
    declined.time = request->time;
    declined.requestor = request->requestor;
    declined.selection = request->selection;
    declined.target = request->target;
    declined.property = XCB_NONE;
    xcb_connection_t* connection = x11Connection();
    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&declined));
    // Sent now, since the event may otherwise wait in the buffer; returning true then keeps Qt
    // from answering the same request.
    xcb_flush(connection);
    return true;
}
