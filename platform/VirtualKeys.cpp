/*
 * Turns Qt's key number into a virtual-key code, by two ranges first and then a table. Only key()
 * is consulted, not the modifiers or the text, so a digit on the keypad gives the same code as one
 * in the main row.
 */
#include "platform/VirtualKeys.h"

#include <QKeyEvent>

quint16 virtualKeyOf(const QKeyEvent* event) {
    const int key = event->key();
    // Qt numbers these keys by their upper-case ASCII codes, which are the virtual-key codes too:
    // A is 65 with or without Shift.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return quint16(key);
    // Both numberings run without gaps, so the offset from F1 carries over: F5 gives 0x70 + 4 =
    // 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint16(0x70 + key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, a key of its own.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return VirtualKey::Prior;
    case Qt::Key_PageDown: return VirtualKey::Next;
    case Qt::Key_End: return VirtualKey::End;
    case Qt::Key_Home: return VirtualKey::Home;
    case Qt::Key_Left: return VirtualKey::Left;
    case Qt::Key_Up: return VirtualKey::Up;
    case Qt::Key_Right: return VirtualKey::Right;
    case Qt::Key_Down: return VirtualKey::Down;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    case Qt::Key_Semicolon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Slash: return 0xBF;
    default: return 0;
    }
}
