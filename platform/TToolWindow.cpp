#include "platform/TToolWindow.h"

#include "platform/X11Desktop.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QVBoxLayout>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

// How far one arrow key moves or sizes the window from its system menu.
constexpr int kArrowStep = 8;

// Passes the keyboard on to the window that owns a window taking no keyboard of its own, when
// the window manager offers it the focus anyway (ICCCM's WM_TAKE_FOCUS, which leaves such a
// window to set the focus where it will). Most window managers never offer it; wlroots' (sway's
// XWayland) gives the keyboard to every window that appears, and the keys would reach nobody.
class FocusOfferRelay : public InstalledNativeFilter {
public:
    FocusOfferRelay(QWidget* window, QWidget* owner);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget* window_;
    QWidget* owner_;
    uint32_t protocolsAtom_ = 0;
    uint32_t takeFocusAtom_ = 0;
};

FocusOfferRelay::FocusOfferRelay(QWidget* window, QWidget* owner)
    : InstalledNativeFilter(window), window_(window), owner_(owner) {
    protocolsAtom_ = x11Atom("WM_PROTOCOLS");
    takeFocusAtom_ = x11Atom("WM_TAKE_FOCUS");
}

bool FocusOfferRelay::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || takeFocusAtom_ == 0)
        return false;
    const auto* event = static_cast<const xcb_client_message_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || event->format != 32 ||
        event->type != protocolsAtom_ || event->data.data32[0] != takeFocusAtom_ ||
        !window_->windowHandle() || event->window != window_->windowHandle()->winId())
        return false;
    QWidget* owner = owner_->window();
    if (!owner->isVisible() || !owner->windowHandle())
        return false;
    xcb_connection_t* connection = x11Connection();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT,
                        static_cast<xcb_window_t>(owner->windowHandle()->winId()),
                        event->data.data32[1]);
    xcb_flush(connection);
    return true;
}

} // namespace

TToolWindow::TToolWindow(QWidget* owner)
    // Frameless: every window manager then draws nothing of its own, and this window draws the
    // same caption and border under all of them. Owned by its window (transient for it), so
    // that it stays with it and above it.
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    new FocusOfferRelay(this, owner);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true); // the sizing cursor over the border
    setContentsMargins(kBorder, kBorder + captionHeight(), kBorder, kBorder);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    systemMenu_ = new QMenu(this);
    // Queued: the menu has let go of the mouse and the keyboard before the drag takes them.
    systemMenu_->addAction(
        tr("&Move"), this, [this] { startKeyboardDrag(Drag::KeyboardMove); }, Qt::QueuedConnection);
    systemMenu_->addAction(
        tr("&Size"), this, [this] { startKeyboardDrag(Drag::KeyboardSize); }, Qt::QueuedConnection);
    systemMenu_->addSeparator();
    systemMenu_->addAction(tr("&Close"), this, &QWidget::close, Qt::QueuedConnection);
}

void TToolWindow::setContent(QWidget* content) {
    auto* box = static_cast<QVBoxLayout*>(layout());
    content->setParent(this);
    box->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    const QSize fit = content->size().grownBy(contentsMargins());
    setMinimumSize(fit);
    resize(fit);
}

void TToolWindow::titleBarOption(QStyleOptionTitleBar* option) const {
    option->initFrom(this);
    option->text = windowTitle();
    // The close box needs the system-menu flag in Qt's styles; the menu's own icon is not drawn.
    option->titleBarFlags =
        Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    option->subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
    // Drawn as the caption of a window in use: it belongs to the window the user works in.
    option->titleBarState = Qt::WindowActive;
    option->state |= QStyle::State_Active;
    option->palette.setCurrentColorGroup(QPalette::Active);
    option->rect = QRect(kBorder, kBorder, width() - 2 * kBorder,
                         style()->pixelMetric(QStyle::PM_TitleBarHeight, option, this));
}

int TToolWindow::captionHeight() const {
    QStyleOptionTitleBar option;
    titleBarOption(&option);
    return option.rect.height();
}

QRect TToolWindow::closeBoxRect() const {
    QStyleOptionTitleBar title;
    titleBarOption(&title);
    return style()->subControlRect(QStyle::CC_TitleBar, &title, QStyle::SC_TitleBarCloseButton,
                                   this);
}

void TToolWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = kBorder;
    frame.state |= QStyle::State_Active;
    style()->drawPrimitive(QStyle::PE_FrameWindow, &frame, &painter, this);
    QStyleOptionTitleBar title;
    titleBarOption(&title);
    if (closeBoxDown_) {
        title.activeSubControls = QStyle::SC_TitleBarCloseButton;
        title.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_TitleBar, &title, &painter, this);
}

Qt::Edges TToolWindow::edgesAt(QPoint pos) const {
    Qt::Edges edges;
    if (pos.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kBorder)
        edges |= Qt::RightEdge;
    if (pos.y() < kBorder)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

void TToolWindow::updateCursor(QPoint pos) {
    const Qt::Edges edges = edgesAt(pos);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling =
            edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
        setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
}

void TToolWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (drag_ == Drag::KeyboardMove || drag_ == Drag::KeyboardSize) {
        endDrag(false); // a click puts the window down where it is
        return;
    }
    QStyleOptionTitleBar title;
    titleBarOption(&title);
    if (event->button() == Qt::RightButton && title.rect.contains(pos)) {
        showSystemMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    beginDrag(event->globalPosition().toPoint());
    if (const Qt::Edges edges = edgesAt(pos)) {
        drag_ = Drag::Size;
        sizeEdges_ = edges;
    } else if (closeBoxRect().contains(pos)) {
        drag_ = Drag::CloseBox;
        closeBoxDown_ = true;
        update();
    } else if (title.rect.contains(pos)) {
        drag_ = Drag::Move;
    }
}

void TToolWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    switch (drag_) {
    case Drag::Move:
    case Drag::KeyboardMove: moveBy(global - pressGlobal_); break;
    case Drag::Size:
    case Drag::KeyboardSize: sizeTo(global); break;
    case Drag::CloseBox: {
        const bool over = closeBoxRect().contains(event->position().toPoint());
        if (over != closeBoxDown_) {
            closeBoxDown_ = over;
            update();
        }
        break;
    }
    case Drag::None: updateCursor(event->position().toPoint()); break;
    }
}

void TToolWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Drag ended = drag_;
    if (ended == Drag::KeyboardMove || ended == Drag::KeyboardSize)
        return;
    drag_ = Drag::None;
    if (ended == Drag::Move) {
        emit moveEnded(movedTo_);
    } else if (ended == Drag::CloseBox && closeBoxDown_) {
        closeBoxDown_ = false;
        close();
    }
}

void TToolWindow::beginDrag(QPoint pointer) {
    pressGlobal_ = pointer;
    pressGeometry_ = geometry();
    pressScreen_ = screenPosition(this);
    movedTo_ = QRect(pressScreen_, size());
    keyShift_ = QPoint();
}

void TToolWindow::moveBy(QPoint pointerMoved) {
    const QPoint by = pointerMoved + keyShift_;
    move(pressGeometry_.topLeft() + by);
    movedTo_ = QRect(pressScreen_ + by, size());
}

void TToolWindow::sizeTo(QPoint global) {
    const QPoint by = global - pressGlobal_ + keyShift_;
    QRect to = pressGeometry_;
    if (sizeEdges_ & Qt::LeftEdge)
        to.setLeft(std::min(to.left() + by.x(), to.right() + 1 - minimumWidth()));
    if (sizeEdges_ & Qt::RightEdge)
        to.setRight(std::max(to.right() + by.x(), to.left() + minimumWidth() - 1));
    if (sizeEdges_ & Qt::TopEdge)
        to.setTop(std::min(to.top() + by.y(), to.bottom() + 1 - minimumHeight()));
    if (sizeEdges_ & Qt::BottomEdge)
        to.setBottom(std::max(to.bottom() + by.y(), to.top() + minimumHeight() - 1));
    setGeometry(to);
}

// Move and Size from the system menu: the window follows the mouse and the arrow keys until a
// click or Enter puts it down, or Escape puts it back.
void TToolWindow::startKeyboardDrag(Drag drag) {
    drag_ = drag;
    sizeEdges_ = Qt::RightEdge | Qt::BottomEdge;
    beginDrag(QCursor::pos());
    grabMouse(drag == Drag::KeyboardMove ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
    grabKeyboard();
}

void TToolWindow::endDrag(bool cancelled) {
    const Drag ended = drag_;
    drag_ = Drag::None;
    releaseKeyboard();
    releaseMouse();
    if (cancelled)
        setGeometry(pressGeometry_);
    else if (ended == Drag::KeyboardMove)
        emit moveEnded(movedTo_);
}

void TToolWindow::keyPressEvent(QKeyEvent* event) {
    if (drag_ != Drag::KeyboardMove && drag_ != Drag::KeyboardSize) {
        // Only where a window manager gives it the keyboard after all.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::AltModifier)
            showSystemMenu(mapToGlobal(QPoint(kBorder, kBorder + captionHeight())));
        else
            QWidget::keyPressEvent(event);
        return;
    }
    QPoint step;
    switch (event->key()) {
    case Qt::Key_Left: step = {-kArrowStep, 0}; break;
    case Qt::Key_Right: step = {kArrowStep, 0}; break;
    case Qt::Key_Up: step = {0, -kArrowStep}; break;
    case Qt::Key_Down: step = {0, kArrowStep}; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: endDrag(false); return;
    case Qt::Key_Escape: endDrag(true); return;
    default: return;
    }
    keyShift_ += step;
    if (drag_ == Drag::KeyboardMove)
        moveBy(QCursor::pos() - pressGlobal_);
    else
        sizeTo(QCursor::pos());
}

void TToolWindow::showSystemMenu(QPoint global) { systemMenu_->popup(global); }
