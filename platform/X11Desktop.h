#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <functional>

// What the X desktop knows and Qt does not pass on. Elsewhere (Wayland, offscreen) each falls
// back to what Qt knows.

class QWidget;
struct xcb_connection_t;

// The application's connection to the X server, or null on another platform.
xcb_connection_t* x11Connection();

// Where the X server has a widget's top-left corner on the screen. Qt's own idea of a window's
// place comes from the window manager's configure events and can be wrong (under weston's
// XWayland it is off by the height of weston's frame), so what is placed on the screen beside a
// widget, or compared with it, is placed from this.
QPoint screenPosition(const QWidget* widget);

// A filter of the X events that is installed for as long as it lives.
class InstalledNativeFilter : public QObject, public QAbstractNativeEventFilter {
public:
    explicit InstalledNativeFilter(QObject* parent);
    ~InstalledNativeFilter() override;
};

// Tells when the desktop takes the keyboard or the mouse from the application: a window
// manager's Alt+drag or Alt+Tab, a screenshot key. X marks the focus and crossing events that
// such a grab causes; Qt drops the marks.
class DesktopGrabWatch : public InstalledNativeFilter {
    Q_OBJECT
public:
    explicit DesktopGrabWatch(QObject* parent = nullptr) : InstalledNativeFilter(parent) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void grabbed();
};

// Passes the keyboard on to the window that owns a window taking no keyboard of its own, when
// the window manager offers it the focus anyway (ICCCM's WM_TAKE_FOCUS, which leaves such a
// window to set the focus where it will). Most window managers never offer it; wlroots' (sway's
// XWayland) gives the keyboard to every window that appears, and the keys would reach nobody.
class FocusOfferRelay : public InstalledNativeFilter {
public:
    FocusOfferRelay(QWidget* window, QWidget* owner);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget* window_;
    QWidget* owner_;
    uint32_t protocolsAtom_ = 0;
    uint32_t takeFocusAtom_ = 0;
};

// Hands the keys that start menu mode, F10 and Alt, to the focused control before an input
// method sees them while it is composing: it takes them as keys of its own then (anthy
// converts with F10), and menu mode could not start. At any other time Qt delivers them as
// ever, in their order among the other keys (which a screen reader's bridge may hold back).
class MenuKeysFirst : public InstalledNativeFilter {
public:
    MenuKeysFirst(std::function<bool()> composing, QObject* parent)
        : InstalledNativeFilter(parent), composing_(std::move(composing)) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<bool()> composing_;
    // The key held down, so that the press that repeats it is told as a repeat.
    uint8_t heldKeycode_ = 0;
};
