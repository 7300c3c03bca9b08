#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>

class TActionList;

// A command: caption, picture, shortcut, enabled flag and handler. Its flag changes only when
// it is refreshed (update), which happens when a menu holding it drops down and each time it
// is asked to run.
class TAction : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QObject* sender)>;

    explicit TAction(TActionList* list);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    int imageIndex() const { return imageIndex_; }
    void setImageIndex(int index);
    QKeySequence shortCut() const { return shortCut_; }
    void setShortCut(const QKeySequence& shortCut);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    void setOnExecute(Handler handler) { onExecute_ = std::move(handler); }
    TActionList* actionList() const { return list_; }

    // Refreshes the enabled flag. A plain command keeps it as it is.
    virtual void update() {}
    // Refreshes, then runs the handler if still enabled. Errors go to the application's handler.
    void execute();

signals:
    void changed();

private:
    TActionList* list_;
    QString caption_;
    int imageIndex_ = -1;
    QKeySequence shortCut_;
    bool enabled_ = true;
    Handler onExecute_;
};
