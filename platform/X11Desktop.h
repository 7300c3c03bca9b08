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

// Tells when the desktop takes the keyboard or the mouse from the application: a window
// manager's Alt+drag or Alt+Tab, a screenshot key. X marks the focus and crossing events that
// such a grab causes; Qt drops the marks.
class DesktopGrabWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit DesktopGrabWatch(QObject* parent = nullptr);
    ~DesktopGrabWatch() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void grabbed();
};
