// What the X server knows and Qt does not pass on (X11Desktop.h).
#include "platform/X11Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

xcb_connection_t* x11Connection() {
    // The null test lets this be called before the application object exists or after it has gone.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

QPoint screenPosition(const QWidget* widget) {
    const QWidget* top = widget->window();
    xcb_connection_t* connection = x11Connection();
    // A top-level widget has no window handle until its native window is created, so there is
    // nothing yet to ask the server about.
    if (!connection || !top->windowHandle())
        return widget->mapToGlobal(QPoint(0, 0));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto window = static_cast<xcb_window_t>(top->windowHandle()->winId());
    // Waits for the server's answer, a round trip on each call. The reply is malloc's memory and
    // the caller's to free.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> reply(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr),
        &free);
    if (!reply)
        return widget->mapToGlobal(QPoint(0, 0));
    // The server counts device pixels; Qt's coordinates are scaled.
    const QPointF device(reply->dst_x, reply->dst_y);
    // The widget's offset in its window is already in Qt's units, so it is added after the
    // scaling: a reply of (300, 150) at ratio 1.5 gives (200, 100), and a child at (10, 20) lands
    // at (210, 120).
    return (device / top->devicePixelRatioF()).toPoint() + widget->mapTo(top, QPoint(0, 0));
}

InstalledNativeFilter::InstalledNativeFilter(QObject* parent) : QObject(parent) {
    // The application object must exist by now.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

InstalledNativeFilter::~InstalledNativeFilter() {
    // A filter may outlive the application object, which leaves nothing to remove it from.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

uint32_t x11Atom(const char* name) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return 0;
    // The 0 for only_if_exists makes the server create a name it does not know, so an unknown name
    // still gets an atom.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name),
            nullptr),
        &free);
    return reply ? reply->atom : 0;
}
