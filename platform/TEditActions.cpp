#include "platform/TEditActions.h"

#include "platform/TMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

void TEditAction::update() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused && QApplication::activeWindow())
        focused = QApplication::activeWindow()->focusWidget();
    if (const auto* target = qobject_cast<const TMemo*>(focused))
        setEnabled(availableFor(target));
}

bool TEditCopy::availableFor(const TMemo* target) const { return target->hasSelection(); }

bool TEditCut::availableFor(const TMemo* target) const { return target->hasSelection(); }

bool TEditPaste::availableFor(const TMemo*) const {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}
