#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <array>
#include <functional>
#include <optional>

// What the X desktop knows and Qt does not pass on. Elsewhere (Wayland, offscreen) each falls
// back to what Qt knows.

class QKeyEvent;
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

// Tells of a key's release whether it was let go alone: no other key pressed since its own
// press, in the order the X server sent the keys. Qt can hand keys on in another order: a
// screen reader's bridge and an input method each hold keys back a while, and keys that start
// menu mode are passed before the input method. So a quick Alt+E may reach the window as Alt
// pressed and let go, then E.
class KeyOrderWatch : public InstalledNativeFilter {
public:
    explicit KeyOrderWatch(QObject* parent) : InstalledNativeFilter(parent) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Empty for a release this watch never saw (there is no X server, or it was made up).
    std::optional<bool> releasedAlone(const QKeyEvent* release) const;

private:
    struct Release {
        uint32_t time = 0;
        uint8_t keycode = 0;
        bool alone = false;
    };
    // The last releases, enough for every key a bridge may still hold back.
    std::array<Release, 32> releases_{};
    size_t next_ = 0;
    uint8_t lastPressed_ = 0;
};

// Declines another program's request for the clipboard or the selection as Latin-1 text
// (STRING, TEXT) when there is no memory to make it: Qt makes that answer outside any event
// handler, where running out of memory would end the program. The program asking can take the
// text as UTF-8, which Qt answers from the copy already made.
class SelectionRequestGuard : public InstalledNativeFilter {
public:
    explicit SelectionRequestGuard(QObject* parent);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    uint32_t textAtom_ = 0;
    uint32_t clipboardAtom_ = 0;
};
