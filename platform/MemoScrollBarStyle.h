#pragma once

class QStyle;

// The style of the memo's scroll bars: the desktop's own, but a bar with nothing to scroll is
// drawn as a classic memo draws it, greyed and without a thumb. The desktop's style would draw
// a thumb the bar's whole length there (the horizontal bar of a text of short lines, which is
// every template file), and that thumb is also the costliest part of every Open's paint.
QStyle* memoScrollBarStyle();
