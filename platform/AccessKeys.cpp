#include "platform/AccessKeys.h"

#include <QKeyEvent>
#include <QtGui/private/qkeymapper_p.h>

namespace {
QChar latinLetter(int key) { return key >= Qt::Key_A && key <= Qt::Key_Z ? QChar(key) : QChar(); }
} // namespace

QChar accessLetterOf(const QKeyEvent* event) {
    if (QChar letter = latinLetter(event->key()); !letter.isNull())
        return letter;
    // The platform's key map knows every meaning the key has in the user's layouts; Qt's own
    // shortcut map asks it the same way.
    for (int combined : QKeyMapper::possibleKeys(const_cast<QKeyEvent*>(event)))
        if (QChar letter = latinLetter(combined & ~Qt::KeyboardModifierMask); !letter.isNull())
            return letter;
    return QChar();
}
