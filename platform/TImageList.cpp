/*
 * Keeps icons in the order added; an index outside the list, such as -1, gives a null icon.
 */
#include "platform/TImageList.h"

TImageList::TImageList(QObject* parent) : QObject(parent) {}

void TImageList::add(const QIcon& picture) { icons_.append(picture); }

QIcon TImageList::icon(int index) const {
    return index >= 0 && index < icons_.size() ? icons_[index] : QIcon();
}
