#include "platform/TControlBar.h"

#include "platform/AccessibleRole.h"
#include "platform/TToolBar.h"
#include "platform/TToolWindow.h"
#include "platform/X11Desktop.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TControlBar::TControlBar(QWidget* parent) : QFrame(parent) {
    // A container of bands, no frame of its own to a screen reader: a panel that groups them.
    installAccessibleRole<TControlBar, QAccessible::Pane>();
    setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    setFocusPolicy(Qt::NoFocus);
    setMinimumWidth(0);
    fitHeight();
}

void TControlBar::setBand(TToolBar* band, QPoint position) {
    band_ = band;
    band_->setParent(this);
    band_->move(position);
    band_->installEventFilter(this);
    fitHeight();
}

bool TControlBar::bandDocked() const {
    return band_ && band_->parentWidget() == this && !band_->isHidden();
}

void TControlBar::fitHeight() {
    setFixedHeight(bandDocked() ? kRowHeight + kBevel : kBevel);
    update();
}

QRect TControlBar::gripRect() const {
    return band_ ? QRect(band_->x() - kGripWidth + 2, band_->y(), kGripWidth - 4, band_->height())
                 : QRect();
}

void TControlBar::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!bandDocked())
        return;
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.rect = gripRect();
    option.state |= QStyle::State_Horizontal;
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, this);
}

void TControlBar::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && bandDocked() &&
        (gripRect().contains(pos) || band_->geometry().contains(pos))) {
        dragging_ = true;
        dragOffset_ = pos.x() - band_->x();
        grabMouse();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TControlBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    const QPoint pos = event->position().toPoint();
    if (rect().contains(pos)) {
        const int maxX = std::max(kGripWidth, width() - band_->width() - kBevel / 2);
        band_->move(std::clamp(pos.x() - dragOffset_, kGripWidth, maxX), band_->y());
        update();
    }
}

void TControlBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    dragging_ = false;
    releaseMouse();
    if (!rect().contains(event->position().toPoint()))
        floatBand(event->globalPosition().toPoint());
}

// Filters the band, for drags that start on its free area, and the floating window.
bool TControlBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == band_ && event->type() == QEvent::MouseButtonPress && bandDocked()) {
        auto* press = static_cast<QMouseEvent*>(event);
        QMouseEvent mapped(press->type(), band_->mapTo(this, press->position()),
                           press->globalPosition(), press->button(), press->buttons(),
                           press->modifiers());
        mousePressEvent(&mapped);
        return mapped.isAccepted();
    }
    if (floating_ && watched == floating_ && event->type() == QEvent::Close) {
        // Gone for the rest of the run; the band returns to the container hidden.
        band_->hide();
        band_->setParent(this);
        floating_->deleteLater();
        fitHeight();
    }
    return QFrame::eventFilter(watched, event);
}

// Docks the band once the tool window is let go over the container; a window dragged past the
// container on its way elsewhere stays floating. The empty container is only its bevel high; it
// takes the band back anywhere over the row the band would fill, where the X server has it.
void TControlBar::dockIfOver(const QRect& screenGeometry) {
    const QRect dockZone(screenPosition(this), QSize(width(), kRowHeight + kBevel));
    if (floating_ && screenGeometry.intersects(dockZone))
        dockBand();
}

void TControlBar::floatBand(const QPoint& globalPos) {
    auto* window = new TToolWindow(this->window());
    window->setWindowTitle(band_->caption());
    band_->leaveMenuMode();
    band_->setDocked(false);
    window->setContent(band_);
    band_->show();
    window->move(globalPos);
    floating_ = window;
    connect(window, &TToolWindow::moveEnded, this, &TControlBar::dockIfOver);
    window->installEventFilter(this);
    window->show();
    fitHeight();
}

void TControlBar::dockBand() {
    QWidget* window = floating_;
    floating_ = nullptr;
    window->removeEventFilter(this);
    band_->setParent(this);
    band_->setDocked(true);
    band_->move(kGripWidth, 2);
    band_->show();
    window->deleteLater();
    fitHeight();
}
