#include "platform/TImageList.h"

TImageList::TImageList(QObject* parent) : QObject(parent) {}

void TImageList::add(const QString& resource) { icons_.append(QIcon(resource)); }

QIcon TImageList::icon(int index) const {
    return index >= 0 && index < icons_.size() ? icons_[index] : QIcon();
}
