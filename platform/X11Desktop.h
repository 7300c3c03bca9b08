#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <cstdint>

// What the X server knows and Qt does not pass on: the connection, where the server has a
// window, its atoms, and a way to watch its events. Elsewhere (Wayland, offscreen) each falls
// back to what Qt knows. The watches themselves sit beside their users: the key path's in
// TFormKeyWatches, the tool window's focus relay in TToolWindow.cpp, the clipboard's guard in
// ClipboardText.

class QWidget;
struct xcb_connection_t;

// The application's connection to the X server, or null on another platform.
xcb_connection_t* x11Connection();

// Where the X server has a widget's top-left corner on the screen. Qt's own idea of a window's
// place comes from the window manager's configure events and can be wrong (under weston's
// XWayland it is off by the height of weston's frame), so what is placed on the screen beside a
// widget, or compared with it, is placed from this.
QPoint screenPosition(const QWidget* widget);

// The X atom of a name, interned; 0 without an X server.
uint32_t x11Atom(const char* name);

// A filter of the X events that is installed for as long as it lives.
class InstalledNativeFilter : public QObject, public QAbstractNativeEventFilter {
public:
    explicit InstalledNativeFilter(QObject* parent);
    ~InstalledNativeFilter() override;
};
