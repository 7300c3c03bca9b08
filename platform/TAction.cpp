/*
 * Holds a command's state and announces changes through changed(). The action adds itself to its
 * list when made, so list must not be null.
 */
#include "platform/TAction.h"

#include "platform/TActionList.h"
#include "platform/TApplication.h"

TAction::TAction(TActionList* list) : QObject(list), list_(list) { list->add(this); }

void TAction::setCaption(const QString& caption) {
    caption_ = caption;
    emit changed();
}

void TAction::setImageIndex(int index) {
    imageIndex_ = index;
    emit changed();
}

void TAction::setShortCut(const QKeySequence& shortCut) {
    shortCut_ = shortCut;
    emit changed();
}

// Unlike the other setters, silent when nothing changes, so repeated refreshes cause no needless
// updates.
void TAction::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit changed();
}

void TAction::execute() {
    update();
    if (enabled_ && onExecute_)
        Application::call([this] { onExecute_(this); });
}
