/*
 * Matches a key press against the actions in the order they were added; the first match settles
 * the outcome.
 */
#include "platform/TActionList.h"

#include "platform/TAction.h"

#include <QKeyEvent>

TActionList::TActionList(QObject* parent) : QObject(parent) {}

bool TActionList::isShortCut(const QKeyEvent* event) {
    // Other modifiers, such as the keypad's, are dropped so that they cannot spoil a match.
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                 Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination pressed(modifiers, Qt::Key(event->key()));
    for (TAction* action : actions_) {
        if (action->shortCut().isEmpty() || action->shortCut()[0] != pressed)
            continue;
        if (!action->enabled())
            return false;
        // Running refreshes the flag again, so the key can be consumed without the handler being
        // called.
        action->execute();
        return true;
    }
    return false;
}
