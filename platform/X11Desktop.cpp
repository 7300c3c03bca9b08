#include "platform/X11Desktop.h"

#include "platform/ClipboardText.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <memory>
#include <new>
#include <xcb/xcb.h>

xcb_connection_t* x11Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

QPoint screenPosition(const QWidget* widget) {
    const QWidget* top = widget->window();
    xcb_connection_t* connection = x11Connection();
    if (!connection || !top->windowHandle())
        return widget->mapToGlobal(QPoint(0, 0));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto window = static_cast<xcb_window_t>(top->windowHandle()->winId());
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> reply(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr),
        &free);
    if (!reply)
        return widget->mapToGlobal(QPoint(0, 0));
    // The server counts device pixels; Qt's coordinates are scaled.
    const QPointF device(reply->dst_x, reply->dst_y);
    return (device / top->devicePixelRatioF()).toPoint() + widget->mapTo(top, QPoint(0, 0));
}

InstalledNativeFilter::InstalledNativeFilter(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

InstalledNativeFilter::~InstalledNativeFilter() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DesktopGrabWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    uint8_t mode = XCB_NOTIFY_MODE_NORMAL;
    switch (event->response_type & 0x7f) {
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: mode = reinterpret_cast<const xcb_focus_in_event_t*>(event)->mode; break;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        mode = reinterpret_cast<const xcb_enter_notify_event_t*>(event)->mode;
        break;
    default: return false;
    }
    if (mode == XCB_NOTIFY_MODE_GRAB || mode == XCB_NOTIFY_MODE_WHILE_GRABBED)
        emit grabbed();
    return false;
}

namespace {
uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name),
            nullptr),
        &free);
    return reply ? reply->atom : 0;
}
} // namespace

FocusOfferRelay::FocusOfferRelay(QWidget* window, QWidget* owner)
    : InstalledNativeFilter(window), window_(window), owner_(owner) {
    if (xcb_connection_t* connection = x11Connection()) {
        protocolsAtom_ = internAtom(connection, "WM_PROTOCOLS");
        takeFocusAtom_ = internAtom(connection, "WM_TAKE_FOCUS");
    }
}

bool FocusOfferRelay::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || takeFocusAtom_ == 0)
        return false;
    const auto* event = static_cast<const xcb_client_message_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || event->format != 32 ||
        event->type != protocolsAtom_ || event->data.data32[0] != takeFocusAtom_ ||
        !window_->windowHandle() || event->window != window_->windowHandle()->winId())
        return false;
    QWidget* owner = owner_->window();
    if (!owner->isVisible() || !owner->windowHandle())
        return false;
    xcb_connection_t* connection = x11Connection();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT,
                        static_cast<xcb_window_t>(owner->windowHandle()->winId()),
                        event->data.data32[1]);
    xcb_flush(connection);
    return true;
}

namespace {
// The key symbols that matter here (X11/keysymdef.h).
constexpr uint32_t kF10 = 0xffc7, kAltL = 0xffe9, kAltR = 0xffea;

// The first key symbol of a keycode in the server's keyboard map, the one the key has without
// Shift in the first layout: F10 and Alt are the same keys in every layout.
uint32_t keysymOf(xcb_connection_t* connection, uint8_t keycode) {
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> reply(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, keycode, 1),
                                       nullptr),
        &free);
    if (!reply || reply->keysyms_per_keycode == 0)
        return 0;
    return xcb_get_keyboard_mapping_keysyms(reply.get())[0];
}
} // namespace

bool MenuKeysFirst::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_key_press_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const bool press = type == XCB_KEY_PRESS;
    const bool repeat = press && heldKeycode_ == event->detail;
    if (press)
        heldKeycode_ = event->detail;
    else if (heldKeycode_ == event->detail)
        heldKeycode_ = 0;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !composing_())
        return false;
    const uint16_t held = event->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL |
                                          XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    const uint32_t keysym = keysymOf(x11Connection(), event->detail);
    const bool f10 = keysym == kF10 && held == 0;
    const bool alt = (keysym == kAltL || keysym == kAltR) && (held & ~XCB_MOD_MASK_1) == 0;
    if (!f10 && !alt)
        return false;
    // As Qt tells them: Alt's own press carries Alt, its release no longer.
    const Qt::KeyboardModifiers modifiers = alt && press ? Qt::AltModifier : Qt::NoModifier;
    QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, f10 ? Qt::Key_F10 : Qt::Key_Alt,
                  modifiers, event->detail, keysym, event->state, QString(), repeat);
    key.setTimestamp(event->time);
    QCoreApplication::sendEvent(focused, &key);
    return true;
}

bool KeyOrderWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_key_press_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        lastPressed_ = event->detail;
    } else if (type == XCB_KEY_RELEASE) {
        releases_[next_] = {event->time, event->detail, lastPressed_ == event->detail};
        next_ = (next_ + 1) % releases_.size();
    }
    return false;
}

std::optional<bool> KeyOrderWatch::releasedAlone(const QKeyEvent* release) const {
    for (const Release& seen : releases_)
        if (seen.keycode != 0 && seen.keycode == release->nativeScanCode() &&
            seen.time == release->timestamp())
            return seen.alone;
    return std::nullopt;
}

SelectionRequestGuard::SelectionRequestGuard(QObject* parent) : InstalledNativeFilter(parent) {
    if (xcb_connection_t* connection = x11Connection()) {
        textAtom_ = internAtom(connection, "TEXT");
        clipboardAtom_ = internAtom(connection, "CLIPBOARD");
    }
}

bool SelectionRequestGuard::nativeEventFilter(const QByteArray& eventType, void* message,
                                              qintptr*) {
    if (eventType != "xcb_generic_event_t" || clipboardAtom_ == 0)
        return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    if ((request->response_type & 0x7f) != XCB_SELECTION_REQUEST ||
        (request->target != XCB_ATOM_STRING && request->target != textAtom_))
        return false;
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
    const size_t needed = own ? 3 * size_t(own->utf8().size()) : 10 * size_t(data->text().size());
    if (void* room = ::operator new(needed + 1, std::nothrow)) {
        // Held where the compiler cannot see it unused, so that the memory is really asked for.
        [[maybe_unused]] static void* volatile lastRoom;
        lastRoom = room;
        ::operator delete(room);
        return false;
    }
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
    xcb_flush(connection);
    return true;
}
