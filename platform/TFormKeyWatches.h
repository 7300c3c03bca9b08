#pragma once

// The X-level watches the window's key path relies on (TForm.cpp), each for what Qt does not
// pass on or passes in another order.
#include "platform/X11Desktop.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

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
