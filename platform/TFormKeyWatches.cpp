// The X-level watches of the window's key path (TFormKeyWatches.h).
#include "platform/TFormKeyWatches.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <xcb/xcb.h>

// Focus and crossing events are only read here: returning false lets Qt handle them as usual.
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
    // The mode that marks a grab's end is left out, so the signal tells of the taking, not the
    // giving back.
    if (mode == XCB_NOTIFY_MODE_GRAB || mode == XCB_NOTIFY_MODE_WHILE_GRABBED)
        emit grabbed();
    return false;
}

namespace {
// The key symbols that matter here (X11/keysymdef.h).
constexpr uint32_t kF10 = 0xffc7, kAltL = 0xffe9, kAltR = 0xffea;

// The first key symbol of a keycode in the server's keyboard map, the one the key has without
// Shift in the first layout: F10 and Alt are the same keys in every layout.
uint32_t keysymOf(xcb_connection_t* connection, uint8_t keycode) {
    // Waits for the server's answer, a round trip for each call; the reply is allocated with
    // malloc, hence free as the deleter.
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> reply(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, keycode, 1),
                                       nullptr),
        &free);
    // Zero equals none of the key symbols above, so a failed lookup leaves the key to its normal
    // path.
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
    // A second press with no release between is a repeat. This is tracked before the composing
    // check, so a key already down when composition starts is still known as held.
    const bool repeat = press && heldKeycode_ == event->detail;
    if (press)
        heldKeycode_ = event->detail;
    else if (heldKeycode_ == event->detail)
        heldKeycode_ = 0;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !composing_())
        return false;
    // Caps Lock and Num Lock are not in the mask, so they don't stop F10 or Alt from matching.
    const uint16_t held = event->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL |
                                          XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    const uint32_t keysym = keysymOf(x11Connection(), event->detail);
    const bool f10 = keysym == kF10 && held == 0;
    // X reports the modifiers as they were before the event: Alt's press has no Mod1 of its own,
    // its release does, so Mod1 is allowed.
    const bool alt = (keysym == kAltL || keysym == kAltR) && (held & ~XCB_MOD_MASK_1) == 0;
    if (!f10 && !alt)
        return false;
    // As Qt tells them: Alt's own press carries Alt, its release no longer.
    const Qt::KeyboardModifiers modifiers = alt && press ? Qt::AltModifier : Qt::NoModifier;
    QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, f10 ? Qt::Key_F10 : Qt::Key_Alt,
                  modifiers, event->detail, keysym, event->state, QString(), repeat);
    // KeyOrderWatch::releasedAlone finds a release by keycode and time, so the made event must
    // carry both.
    key.setTimestamp(event->time);
    QCoreApplication::sendEvent(focused, &key);
    // Taken even if the control ignored it; passed on, the key would arrive twice.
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
        // With Alt as keycode 64 and E as 26, pressing Alt, then E, then releasing Alt compares 26
        // with 64: not alone. The oldest entry is overwritten once the array is full.
        releases_[next_] = {event->time, event->detail, lastPressed_ == event->detail};
        next_ = (next_ + 1) % releases_.size();
    }
    return false;
}

std::optional<bool> KeyOrderWatch::releasedAlone(const QKeyEvent* release) const {
    // Keycode 0 marks a slot not yet filled.
    for (const Release& seen : releases_)
        if (seen.keycode != 0 && seen.keycode == release->nativeScanCode() &&
            seen.time == release->timestamp())
            return seen.alone;
    return std::nullopt;
}
