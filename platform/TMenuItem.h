#pragma once

#include <QAction>
#include <QList>
#include <QObject>

class TAction;
class TImageList;
class TPopupMenu;

// The menu tree the menu toolbar drops down: top items whose children pop up as menus.
class TMainMenu : public QObject {
    Q_OBJECT
public:
    explicit TMainMenu(QObject* parent = nullptr);
    TImageList* images() const { return images_; }
    void setImages(TImageList* images) { images_ = images; }

private:
    TImageList* images_ = nullptr;
};

// A menu item. Bound to a command it takes the command's caption, picture, enabled state and
// shortcut text, and choosing it asks the command to run. A caption of "-" makes a separator.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(TMainMenu* owner);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    void setImageIndex(int index);
    void setAction(TAction* action);

    // Adds a child; the first one turns this item into a menu that drops down.
    void add(TMenuItem* child);
    TPopupMenu* popup() const { return popup_; }
    QList<TMenuItem*> items() const;

private:
    void refreshCommands();
    void takeFromAction();
    void showText(const QKeySequence& shortCut);

    TMainMenu* owner_;
    TAction* action_ = nullptr;
    TPopupMenu* popup_ = nullptr;
    QString caption_;
};
