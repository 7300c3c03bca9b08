#pragma once

#include <QMenu>

// A dropped-down menu that keys like a classic menu bar's: an access letter chooses its item at
// once, moves among several that share it, and closes the menu when only greyed items have it;
// Left and Right pass to the neighbouring menu; Escape closes this menu only; Alt closes it and
// leaves the menu bar.
class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget* parent = nullptr);

signals:
    void passRequested(int direction);
    void escaped();
    void altPressed();
    void mouseMovedOutside(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool chooseByAccessLetter(QChar letter);
};
