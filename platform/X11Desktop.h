#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// What the X desktop knows and Qt does not pass on. Elsewhere (Wayland, offscreen) each falls
// back to what Qt knows.

// Whether the left mouse button is down now, also while another program holds the mouse: a
// window manager moving a window by its caption grabs it, and Qt hears nothing until it ends.
bool leftButtonHeld();

class QWidget;

// Marks a window as a toolbar torn off the main window, so that a window manager gives it a
// caption and a close box but no minimise or maximise (the motif hints for those are ignored
// by some, openbox among them). Call it before the window is shown.
void markAsTornOffToolbar(QWidget* window);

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
