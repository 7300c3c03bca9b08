#pragma once

#include <QtGlobal>

class QKeyEvent;

// The virtual-key code of a key event, as the key-down event reports it (Left is 37, A is 65).
// Keys without one give 0.
quint16 virtualKeyOf(const QKeyEvent* event);

namespace VirtualKey {
constexpr quint16 Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39,
                  Down = 40;
// A key that an input method took.
constexpr quint16 ProcessKey = 229;
} // namespace VirtualKey
