#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

class QMenu;
class QStyleOptionTitleBar;

// A floating tool window owned by another window, the same under every window manager: it asks
// the window manager for no decoration and draws its own small caption, close box and sizeable
// border, and it moves and sizes itself, so that it knows when a drag ends. It stays on top and
// never takes the keyboard focus: typing goes on into the window that had it. Its system menu
// (a right click on the caption, or Alt+Space where it has the keyboard) offers Move, Size and
// Close.
class TToolWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBorder = 3;

    explicit TToolWindow(QWidget* owner);

    // Puts the content in the client area and fits the window around it.
    void setContent(QWidget* content);
    int captionHeight() const;

signals:
    // The user let go of the window after moving it, by its caption or from the system menu,
    // with where the move put it on the screen. Some window managers (weston's XWayland) move
    // no window that asks to be moved; where the user took it is then still known.
    void moveEnded(const QRect& screenGeometry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What a press started, and what moving the mouse now does.
    enum class Drag { None, Move, Size, CloseBox, KeyboardMove, KeyboardSize };

    void titleBarOption(QStyleOptionTitleBar* option) const;
    QRect closeBoxRect() const;
    Qt::Edges edgesAt(QPoint pos) const;
    void updateCursor(QPoint pos);
    void sizeTo(QPoint global);
    // Notes where a drag starts: the pointer there, and the window.
    void beginDrag(QPoint pointer);
    void moveBy(QPoint pointerMoved);
    void startKeyboardDrag(Drag drag);
    void endDrag(bool cancelled);
    void showSystemMenu(QPoint global);

    Drag drag_ = Drag::None;
    Qt::Edges sizeEdges_;
    // Where the drag started: the pointer on the screen, the window's geometry then, and where
    // the X server had the window.
    QPoint pressGlobal_;
    QRect pressGeometry_;
    QPoint pressScreen_;
    // Where the move has taken the window on the screen.
    QRect movedTo_;
    // How far the arrow keys have moved or sized it since, beside the pointer.
    QPoint keyShift_;
    bool closeBoxDown_ = false;
    QMenu* systemMenu_ = nullptr;
};
