#include "platform/TEditActions.h"

#include "platform/TMemo.h"
#include "platform/TToolBar.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

void TEditAction::update() {
    QWidget* focused = QApplication::focusWidget();
    if (!focused && QApplication::activeWindow())
        focused = QApplication::activeWindow()->focusWidget();
    // Menu mode holds the keyboard only to keep an input method from composing into the
    // editor; the commands' target is still the editor it took the keyboard from.
    if (const auto* menuBar = qobject_cast<const TToolBar*>(focused);
        menuBar && menuBar->inMenuMode())
        focused = menuBar->focusBeforeMenuMode();
    if (const auto* target = qobject_cast<const TMemo*>(focused))
        setEnabled(availableFor(target));
}

bool TEditCopy::availableFor(const TMemo* target) const { return target->hasSelection(); }

bool TEditCut::availableFor(const TMemo* target) const { return target->hasSelection(); }

bool TEditPaste::availableFor(const TMemo*) const {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}
