#pragma once

#include <QWidget>

class KeyOrderWatch;
class QScrollArea;
class QVBoxLayout;
class TActionList;
class TControlBar;
class TToolBar;

// The window base. Its controls live in a client area that scrolls vertically when the window
// is too low for them, never sideways. It is also the one place that decides where a key goes:
// the menu toolbar's menu mode, then the window's Tab focus move, then the action list's
// shortcuts, then the focused control (whose key-down event comes first). TForm.cpp opens with
// the whole key path, every place a key can be taken, in order.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

protected:
    QWidget* clientArea() const { return client_; }
    QVBoxLayout* clientLayout() const { return clientLayout_; }
    void setKeyPath(TActionList* actions, TControlBar* bandContainer);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPress(QWidget* receiver, QKeyEvent* event);
    TToolBar* dockedMenuBar() const;

    QScrollArea* scroll_;
    QWidget* client_;
    QVBoxLayout* clientLayout_;
    TActionList* actions_ = nullptr;
    TControlBar* bandContainer_ = nullptr;
    bool altAlone_ = false;
    KeyOrderWatch* keyOrder_;
};
