#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QWidget>

class QKeyEvent;
class QMenu;
class TImageList;
class TMenuItem;
class TToolBar;

// A flat toolbar button with its picture beside its caption, dropping its menu item's menu on
// mouse-down.
class TToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit TToolButton(TToolBar* toolBar);

    void setCaption(const QString& caption);
    void setImageIndex(int index);
    void setMenuItem(TMenuItem* item);
    TMenuItem* menuItem() const { return menuItem_; }
    bool grouped() const { return grouped_; }
    void setGrouped(bool grouped) { grouped_ = grouped; }
    QChar accessKey() const;
    // The highlight of menu mode, drawn as the mouse-over highlight is, and told to a screen
    // reader as the keyboard's place.
    void setHot(bool hot);
    bool hot() const { return hot_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TToolBar* toolBar_;
    TMenuItem* menuItem_ = nullptr;
    bool grouped_ = false;
    bool hot_ = false;
};

// The menu toolbar, which plays the menu bar: its buttons drop their menus, and it has the
// keyboard menu mode a menu bar has (Alt or F10, then arrows, letters, Enter, Escape).
class TToolBar : public QWidget {
    Q_OBJECT
public:
    explicit TToolBar(QWidget* parent = nullptr);

    QString caption() const { return windowTitle(); }
    void setCaption(const QString& caption);
    TImageList* images() const { return images_; }
    void setImages(TImageList* images) { images_ = images; }
    void setButtonWidth(int width);
    void addButton(TToolButton* button);
    const QList<TToolButton*>& buttons() const { return buttons_; }

    // Drops a button's menu, closing any other one first.
    void dropDown(TToolButton* button);
    TToolButton* droppedButton() const { return dropped_; }
    TToolButton* hotButton() const { return hot_; }

    // Menu mode belongs to the toolbar docked in the window; a floating one only drops menus
    // by mouse.
    void setDocked(bool docked);
    bool inMenuMode() const { return menuMode_; }
    // The control that had the keyboard when menu mode took it, while menu mode lasts.
    QWidget* focusBeforeMenuMode() const { return focusBeforeMenuMode_; }
    void enterMenuMode();
    void leaveMenuMode();
    // Takes every key while in menu mode.
    void menuModeKeyPress(QKeyEvent* event);
    // Drops the menu of the visible, enabled button with this access key; false if none has it.
    bool dropByAccessKey(QChar key);
    TToolButton* buttonWithAccessKey(QChar key) const;
    bool ignoresPressOn(const TToolButton* button) const { return ignorePress_ == button; }

private:
    enum class HideReason { Other, Escape, Pass, Alt };

    bool selectable(const TToolButton* button) const;
    TToolButton* neighbour(TToolButton* from, int direction, bool groupedOnly) const;
    static QPoint dropPosition(const TToolButton* button, const QMenu* menu);
    void takeKeyboard();
    void setHot(TToolButton* button);
    void passTo(TToolButton* button);
    void menuHidden(TToolButton* button);
    void layoutButtons();

    QList<TToolButton*> buttons_;
    TImageList* images_ = nullptr;
    int buttonWidth_ = 51;
    bool docked_ = true;
    bool menuMode_ = false;
    // Where the keyboard focus was before menu mode took it, to give it back.
    QPointer<QWidget> focusBeforeMenuMode_;
    TToolButton* hot_ = nullptr;
    TToolButton* dropped_ = nullptr;
    const TToolButton* ignorePress_ = nullptr;
    QSet<const QMenu*> joinedMenus_;
    HideReason hideReason_ = HideReason::Other;
};
