#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

// Gives every widget of class W the role R for screen readers, where Qt would guess another
// (a plain widget reads as a filler, a framed one as a frame).
template <class W, QAccessible::Role R> void installAccessibleRole() {
    static const bool installed =
        (QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
             auto* widget = qobject_cast<W*>(object);
             return widget ? new QAccessibleWidget(widget, R) : nullptr;
         }),
         true);
    (void)installed;
}
