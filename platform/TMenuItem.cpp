/*
 * Builds a menu tree from Qt actions and keeps items in step with their bound commands. Binding
 * copies the command's state at once and again on each changed signal, while triggering the item
 * executes the command. The first child added creates the popup, whose aboutToShow updates the
 * children's commands.
 */
#include "platform/TMenuItem.h"

#include "platform/TAction.h"
#include "platform/TActionList.h"
#include "platform/TImageList.h"
#include "platform/TPopupMenu.h"

TMainMenu::TMainMenu(QObject* parent) : QObject(parent) {}

TMenuItem::TMenuItem(TMainMenu* owner) : QAction(owner), owner_(owner) {}

void TMenuItem::setCaption(const QString& caption) {
    caption_ = caption;
    // Set before it is tested: "-" skips showText, while another caption also clears the shortcut.
    setSeparator(caption == QLatin1String("-"));
    if (!isSeparator())
        showText(QKeySequence());
}

void TMenuItem::showText(const QKeySequence& shortCut) {
    setText(caption_);
    // Shown right-aligned in the menu, and read out as the item's accelerator. The key is
    // never live in Qt's shortcut map (a menu never holds the focus widget): the action list
    // alone decides where a shortcut key goes.
    setShortcutContext(Qt::WidgetShortcut);
    setShortcut(shortCut);
}

void TMenuItem::setImageIndex(int index) {
    if (owner_->images())
        setIcon(owner_->images()->icon(index));
}

void TMenuItem::setAction(TAction* action) {
    // Must precede takeFromAction, which reads through the action and its list unchecked.
    action_ = action;
    connect(action, &TAction::changed, this, &TMenuItem::takeFromAction);
    connect(this, &QAction::triggered, action, &TAction::execute);
    takeFromAction();
}

void TMenuItem::takeFromAction() {
    caption_ = action_->caption();
    showText(action_->shortCut());
    if (TImageList* images = action_->actionList()->images())
        setIcon(images->icon(action_->imageIndex()));
    setEnabled(action_->enabled());
}

void TMenuItem::add(TMenuItem* child) {
    if (!popup_) {
        popup_ = new TPopupMenu();
        setMenu(popup_);
        connect(popup_, &QMenu::aboutToShow, this, &TMenuItem::refreshCommands);
        // The popup has no parent and setMenu takes no ownership, so the item's destruction has to
        // delete it.
        connect(this, &QObject::destroyed, popup_, &QObject::deleteLater);
    }
    popup_->addAction(child);
}

QList<TMenuItem*> TMenuItem::items() const {
    QList<TMenuItem*> children;
    if (popup_)
        for (QAction* action : popup_->actions())
            if (auto* item = qobject_cast<TMenuItem*>(action))
                children.append(item);
    return children;
}

void TMenuItem::refreshCommands() {
    // Covers direct children only; a submenu's items wait for its own aboutToShow.
    for (TMenuItem* item : items())
        if (item->action_)
            item->action_->update();
}
