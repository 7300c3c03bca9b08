#include "platform/TToolBar.h"

#include "platform/AccessKeys.h"
#include "platform/AccessibleRole.h"

#include "platform/TImageList.h"
#include "platform/TMenuItem.h"
#include "platform/TPopupMenu.h"
#include "platform/X11Desktop.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>

namespace {

constexpr int kButtonHeight = 22;

// A screen reader finds a dropped menu below the button that dropped it, as below an item of
// a menu bar: Qt lists popup menus nowhere in the tree.
class TToolButtonAccessible : public QAccessibleWidget {
public:
    explicit TToolButtonAccessible(TToolButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return button()->text().remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expanded = droppedMenu() != nullptr;
        s.pressed = button()->isDown();
        s.hotTracked = button()->hot();
        s.focused = button()->hot();
        return s;
    }
    int childCount() const override { return droppedMenu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && droppedMenu() ? QAccessible::queryAccessibleInterface(droppedMenu())
                                           : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == droppedMenu() ? 0 : -1;
    }

private:
    TToolButton* button() const { return static_cast<TToolButton*>(object()); }
    QMenu* droppedMenu() const {
        QMenu* menu = button()->menuItem() ? button()->menuItem()->popup() : nullptr;
        return menu && menu->isVisible() ? menu : nullptr;
    }
};

QAccessibleInterface* toolButtonAccessible(const QString&, QObject* object) {
    auto* button = qobject_cast<TToolButton*>(object);
    return button ? new TToolButtonAccessible(button) : nullptr;
}

} // namespace

TToolButton::TToolButton(TToolBar* toolBar) : QToolButton(toolBar), toolBar_(toolBar) {
    static const bool factoryInstalled = (QAccessible::installFactory(toolButtonAccessible), true);
    (void)factoryInstalled;
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
    toolBar->addButton(this);
}

void TToolButton::setCaption(const QString& caption) {
    setText(caption);
    // A button grabs its access key as a Qt shortcut; the window's key path decides instead.
    setShortcut(QKeySequence());
}

void TToolButton::setImageIndex(int index) {
    if (toolBar_->images())
        setIcon(toolBar_->images()->icon(index));
}

void TToolButton::setMenuItem(TMenuItem* item) { menuItem_ = item; }

QChar TToolButton::accessKey() const {
    const QKeySequence mnemonic = QKeySequence::mnemonic(text());
    return mnemonic.isEmpty() ? QChar() : QChar(mnemonic[0].key() & 0xffff).toUpper();
}

void TToolButton::setHot(bool hot) {
    if (hot_ == hot)
        return;
    hot_ = hot;
    update();
    if (QAccessible::isActive()) {
        // The keyboard's place moves to the button, and back to the focused control after
        // (which the focus itself tells, when menu mode gives it back to the editor).
        QWidget* now = hot ? this : QApplication::focusWidget();
        if (now && (hot || now != toolBar_)) {
            QAccessibleEvent focus(now, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

void TToolButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QToolButton::mousePressEvent(event);
        return;
    }
    // The press that closed this button's own menu is not one that opens it again.
    if (!toolBar_->ignoresPressOn(this))
        toolBar_->dropDown(this);
    event->accept();
}

void TToolButton::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TToolButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (hot_)
        option.state |= QStyle::State_MouseOver | QStyle::State_Raised;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

TToolBar::TToolBar(QWidget* parent) : QWidget(parent) {
    installAccessibleRole<TToolBar, QAccessible::ToolBar>();
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kButtonHeight);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            leaveMenuMode();
    });
}

void TToolBar::setCaption(const QString& caption) {
    setWindowTitle(caption);
    setAccessibleName(caption);
}

void TToolBar::setButtonWidth(int width) {
    buttonWidth_ = width;
    layoutButtons();
}

void TToolBar::addButton(TToolButton* button) {
    buttons_.append(button);
    layoutButtons();
}

void TToolBar::layoutButtons() {
    for (qsizetype i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(int(i) * buttonWidth_, 0, buttonWidth_, kButtonHeight);
}

bool TToolBar::selectable(const TToolButton* button) const {
    return button && button->isVisible() && button->isEnabled();
}

TToolButton* TToolBar::neighbour(TToolButton* from, int direction, bool groupedOnly) const {
    const qsizetype count = buttons_.size();
    const qsizetype start = buttons_.indexOf(from);
    for (qsizetype step = 1; step <= count; ++step) {
        TToolButton* candidate = buttons_[((start + direction * step) % count + count) % count];
        if (selectable(candidate) && (!groupedOnly || candidate->grouped()))
            return candidate;
    }
    return nullptr;
}

void TToolBar::setHot(TToolButton* button) {
    if (hot_)
        hot_->setHot(false);
    hot_ = button;
    if (hot_)
        hot_->setHot(true);
}

void TToolBar::dropDown(TToolButton* button) {
    if (dropped_) {
        passTo(button);
        return;
    }
    TPopupMenu* menu = button->menuItem() ? button->menuItem()->popup() : nullptr;
    if (!menu)
        return;
    // Menus are made when their first item is added, so they are joined to the bar at their
    // first drop-down.
    if (!joinedMenus_.contains(menu)) {
        joinedMenus_.insert(menu);
        connect(menu, &QMenu::aboutToHide, this, [this, button] { menuHidden(button); });
        connect(menu, &TPopupMenu::escaped, this, [this, menu] {
            hideReason_ = HideReason::Escape;
            menu->hide();
        });
        connect(menu, &TPopupMenu::altPressed, this, [this, menu] {
            hideReason_ = HideReason::Alt;
            menu->hide();
        });
        connect(menu, &TPopupMenu::passRequested, this,
                [this, button](int direction) { passTo(neighbour(button, direction, true)); });
        connect(menu, &TPopupMenu::mouseMovedOutside, this, [this, button](const QPoint& global) {
            auto* under = qobject_cast<TToolButton*>(childAt(global - screenPosition(this)));
            if (under && under != button && selectable(under) && under->grouped())
                passTo(under);
        });
    }
    dropped_ = button;
    hideReason_ = HideReason::Other;
    setHot(button);
    button->setDown(true);
    menu->popup(dropPosition(button, menu));
    // As if Down had been pressed once: the first item is highlighted.
    if (!menu->actions().isEmpty())
        menu->setActiveAction(menu->actions().first());
}

// Below the button, or above it where the screen has no room below.
QPoint TToolBar::dropPosition(const TToolButton* button, const QMenu* menu) {
    const QPoint top = screenPosition(button);
    const int height = menu->sizeHint().height();
    const QScreen* screen = button->screen();
    const int bottom = screen ? screen->availableGeometry().bottom() : INT_MAX;
    if (top.y() + button->height() + height - 1 > bottom && top.y() - height >= 0)
        return top - QPoint(0, height);
    return top + QPoint(0, button->height());
}

void TToolBar::passTo(TToolButton* button) {
    if (!button || button == dropped_ || !dropped_)
        return;
    hideReason_ = HideReason::Pass;
    dropped_->menuItem()->popup()->hide();
    dropDown(button);
}

void TToolBar::menuHidden(TToolButton* button) {
    button->setDown(false);
    dropped_ = nullptr;
    switch (hideReason_) {
    case HideReason::Pass: break;
    case HideReason::Escape:
        // The menu closes alone; its button stays highlighted, as in menu mode.
        if (docked_) {
            takeKeyboard();
            setHot(button);
        } else {
            leaveMenuMode();
        }
        break;
    case HideReason::Alt:
    case HideReason::Other:
        leaveMenuMode();
        if (QApplication::mouseButtons() & Qt::LeftButton &&
            button->rect().contains(QCursor::pos() - screenPosition(button))) {
            ignorePress_ = button;
            QTimer::singleShot(0, this, [this] { ignorePress_ = nullptr; });
        }
        break;
    }
    hideReason_ = HideReason::Other;
}

void TToolBar::setDocked(bool docked) {
    docked_ = docked;
    leaveMenuMode();
}

void TToolBar::enterMenuMode() {
    if (!docked_)
        return;
    TToolButton* first = nullptr;
    for (TToolButton* button : buttons_)
        if (!first && selectable(button))
            first = button;
    if (!first)
        return;
    takeKeyboard();
    setHot(first);
}

// Menu mode takes the keyboard focus from the editor, as a menu bar does, so that an input
// method stops composing into it: its letters, Enter and F10 are menu keys now. A composition
// in progress is committed first, into the editor, so that nothing typed is lost.
void TToolBar::takeKeyboard() {
    if (!menuMode_) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && focused != this && focused->window() == window()) {
            QGuiApplication::inputMethod()->commit();
            focusBeforeMenuMode_ = focused;
        }
    }
    menuMode_ = true;
    setFocus(Qt::MenuBarFocusReason);
}

void TToolBar::leaveMenuMode() {
    menuMode_ = false;
    if (!dropped_)
        setHot(nullptr);
    // The keyboard goes back where it was, unless something else has taken it meanwhile; also
    // while the application is inactive (the window's focus is then where it returns to).
    if (focusBeforeMenuMode_ && window()->focusWidget() == this)
        focusBeforeMenuMode_->setFocus(Qt::MenuBarFocusReason);
    focusBeforeMenuMode_ = nullptr;
}

void TToolBar::menuModeKeyPress(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: setHot(neighbour(hot_, -1, false)); return;
    case Qt::Key_Right: setHot(neighbour(hot_, +1, false)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        if (hot_)
            dropDown(hot_);
        return;
    case Qt::Key_F10:
        if (event->isAutoRepeat())
            return;
        leaveMenuMode();
        return;
    case Qt::Key_Escape:
    case Qt::Key_Alt: leaveMenuMode(); return;
    default:
        // A letter typed alone (Shift aside); Ctrl+F is no F.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            if (const QChar letter = accessLetterOf(event); !letter.isNull())
                dropByAccessKey(letter);
    }
}

TToolButton* TToolBar::buttonWithAccessKey(QChar key) const {
    for (TToolButton* button : buttons_)
        if (selectable(button) && button->accessKey() == key.toUpper())
            return button;
    return nullptr;
}

bool TToolBar::dropByAccessKey(QChar key) {
    TToolButton* button = buttonWithAccessKey(key);
    if (button)
        dropDown(button);
    return button != nullptr;
}
