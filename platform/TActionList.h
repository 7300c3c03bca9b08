#pragma once

#include <QList>
#include <QObject>

class QKeyEvent;
class TAction;
class TImageList;

// The window's commands in order, and the shortcut lookup that runs before the focused
// control sees a key.
class TActionList : public QObject {
    Q_OBJECT
public:
    explicit TActionList(QObject* parent = nullptr);

    void add(TAction* action) { actions_.append(action); }
    const QList<TAction*>& actions() const { return actions_; }
    TImageList* images() const { return images_; }
    void setImages(TImageList* images) { images_ = images; }

    // The first command whose shortcut is exactly this key with exactly these modifiers. If its
    // flag, as last refreshed, is set, the key is consumed (true) and the command asked to run;
    // otherwise the key goes on to the focused control (false).
    bool isShortCut(const QKeyEvent* event);

private:
    QList<TAction*> actions_;
    TImageList* images_ = nullptr;
};
