#pragma once

#include "platform/TToolWindow.h"

#include <QFrame>
#include <QPointer>

class TToolBar;

// The band container at the top of the window, holding one band: the menu toolbar. The band
// is moved along the container by its grip or by the free area right of its buttons; released
// outside, it floats in a tool window of its own, captioned with the band's caption, which
// docks it back when let go over the container after a drag by its caption. Closing that window
// hides the band for the rest of the run. While the band is away the container shrinks to its
// bevel.
class TControlBar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBevel = 4;
    static constexpr int kRowHeight = 26;
    static constexpr int kGripWidth = 11;

    explicit TControlBar(QWidget* parent = nullptr);

    void setBand(TToolBar* band, QPoint position);
    TToolBar* band() const { return band_; }
    bool bandDocked() const;
    // Looked up by its type, so that it is null while the window is being destroyed.
    TToolWindow* floatingWindow() const { return qobject_cast<TToolWindow*>(floating_.data()); }

    void floatBand(const QPoint& globalPos);
    void dockBand();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
    QRect gripRect() const;
    void dockIfOver(const QRect& screenGeometry);

    TToolBar* band_ = nullptr;
    QPointer<QWidget> floating_;
    bool dragging_ = false;
    int dragOffset_ = 0;
};
