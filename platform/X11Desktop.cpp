#include "platform/X11Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <xcb/xcb.h>

namespace {
xcb_connection_t* x11Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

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

DesktopGrabWatch::DesktopGrabWatch(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DesktopGrabWatch::~DesktopGrabWatch() {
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
