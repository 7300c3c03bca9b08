#pragma once

class QKeyEvent;

// A control as the window's key path (TForm) sees it: one with a key-down event of its own,
// into which an input method may be composing. The window reaches its focused control only
// through this.
class KeyDownControl {
public:
    // Calls the control's key-down handler for a key the window takes before the control
    // would: the key that starts menu mode is still a key-down of the focused control.
    virtual void keyDown(QKeyEvent* event) = 0;
    // An input method's unfinished text is showing in it.
    virtual bool composing() const = 0;

protected:
    ~KeyDownControl() = default;
};
