#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>

// What the X desktop knows and Qt does not pass on. Elsewhere (Wayland, offscreen) each falls
// back to what Qt knows.

class QWidget;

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

// Hands the keys that start menu mode, F10 and Alt, to the focused control before an input
// method sees them: one that is composing takes them as keys of its own (anthy converts with
// F10), and menu mode could not start while a user composes. Only while the focused control
// takes input-method text; everywhere else Qt delivers them as ever.
class MenuKeysFirst : public InstalledNativeFilter {
public:
    explicit MenuKeysFirst(QObject* parent = nullptr) : InstalledNativeFilter(parent) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The key held down, so that the press that repeats it is told as a repeat.
    uint8_t heldKeycode_ = 0;
};
