// The window base, and the key path: where a key goes is decided here.
//
// Every place a key can be taken, in the order a key meets them:
//   1. MenuKeysFirst (TFormKeyWatches): while an input method composes, F10 and Alt go straight
//      to the focused control, before the input method could take them as its own.
//   2. A dropped menu has the keyboard (TPopupMenu::keyPressEvent): Escape, Alt, Left and Right,
//      an item's access letter, then QMenu's own keys. So has the tool window while its system
//      menu's Move or Size runs (TToolWindow::keyPressEvent): the arrows, Return, Escape.
//   3. The input method takes the keys it composes with; its text comes as an InputMethod event.
//   4. TForm::eventFilter, for keys of this window (and of its floating band: only shortcuts):
//      a. in menu mode, the menu toolbar (TToolBar::menuModeKeyPress) takes every key but the
//         action list's shortcuts, and an input method's text goes nowhere;
//      b. Alt released alone, as the X server ordered the keys (KeyOrderWatch), and with no
//         desktop grab between (DesktopGrabWatch), enters menu mode;
//      c. Tab and Shift+Tab are taken: the editor is the window's only tab stop;
//      d. the action list's shortcut lookup (TActionList::isShortCut);
//      e. F10, and Alt with a toolbar button's access letter (AccessKeys: the key's Latin
//         meaning under any layout), raise the focused control's key-down (KeyDownControl),
//         then enter menu mode or drop that button's menu.
//   5. The focused control: TMemo::keyPressEvent raises key-down, then the editor's own key
//      table (TMemo::bindPlainEditorKeys); TMemo::inputMethodEvent raises key-down with the
//      input method's key code, then takes the commit.
#include "platform/TForm.h"

#include "platform/AccessKeys.h"
#include "platform/AccessibleRole.h"
#include "platform/ClipboardText.h"
#include "platform/KeyDownControl.h"
#include "platform/TActionList.h"
#include "platform/TApplication.h"
#include "platform/TControlBar.h"
#include "platform/TFormKeyWatches.h"
#include "platform/TToolBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

TForm::TForm(QWidget* parent) : QWidget(parent) {
    // A screen reader announces the form as a window (a frame), as it does a main window.
    installAccessibleRole<TForm, QAccessible::Window>();
    // The first form made is the application's main window.
    if (!parent)
        Application::setMainWindow(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The window may be made lower than its controls; the scroll area then scrolls them.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll_);
    client_ = new QWidget;
    client_->setAutoFillBackground(false);
    clientLayout_ = new QVBoxLayout(client_);
    clientLayout_->setContentsMargins(0, 0, 0, 0);
    clientLayout_->setSpacing(0);
    scroll_->setWidget(client_);
    qApp->installEventFilter(this);
    // Alt is alone only if the desktop took nothing between its press and its release: after
    // Alt+drag has moved the window, or Alt+Tab gone elsewhere, its release is no menu key.
    connect(new DesktopGrabWatch(this), &DesktopGrabWatch::grabbed, this,
            [this] { altAlone_ = false; });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { altAlone_ = false; });
    new MenuKeysFirst(
        [this] {
            const auto* control = dynamic_cast<const KeyDownControl*>(focusWidget());
            return control && control->composing() && isActiveWindow();
        },
        this);
    // Made after MenuKeysFirst, which takes the keys it passes on: the filter installed last
    // sees each X event first.
    keyOrder_ = new KeyOrderWatch(this);
    new SelectionRequestGuard(this);
}

TForm::~TForm() { qApp->removeEventFilter(this); }

void TForm::setKeyPath(TActionList* actions, TControlBar* bandContainer) {
    actions_ = actions;
    bandContainer_ = bandContainer;
}

TToolBar* TForm::dockedMenuBar() const {
    return bandContainer_ && bandContainer_->bandDocked() ? bandContainer_->band() : nullptr;
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::MouseButtonPress && type != QEvent::Wheel && type != QEvent::InputMethod)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const bool floatingBand = bandContainer_ && widget == bandContainer_->floatingWindow();
    if (widget->window() != this && !floatingBand)
        return false;

    if (type == QEvent::MouseButtonPress || type == QEvent::Wheel) {
        altAlone_ = false;
        if (TToolBar* menuBar = dockedMenuBar(); menuBar && type == QEvent::MouseButtonPress)
            menuBar->leaveMenuMode();
        return false;
    }
    if (type == QEvent::InputMethod) {
        // Text from an input method or a dead key is a key too: in menu mode it goes nowhere.
        TToolBar* menuBar = dockedMenuBar();
        return menuBar && menuBar->inMenuMode() && widget == focusWidget();
    }
    // Keys go to the window's focused control; the propagation to its parents is not another
    // key. (The window's own focus child, since the application's may be unset for a moment
    // after a dialog closes.)
    if (widget != focusWidget() && !floatingBand)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (floatingBand)
        return type == QEvent::KeyPress && actions_ && actions_->isShortCut(key);
    if (type == QEvent::KeyRelease) {
        // Alt pressed and released alone enters menu mode, as on a menu bar.
        // Alone as the keys were typed, whatever order they reach the window in.
        if (key->key() == Qt::Key_Alt && altAlone_ && keyOrder_->releasedAlone(key).value_or(true))
            if (TToolBar* menuBar = dockedMenuBar())
                menuBar->enterMenuMode();
        altAlone_ = false;
        return false;
    }
    return keyPress(widget, key);
}

bool TForm::keyPress(QWidget* receiver, QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    TToolBar* menuBar = dockedMenuBar();
    if (menuBar && menuBar->inMenuMode()) {
        if (!(actions_ && actions_->isShortCut(event)))
            menuBar->menuModeKeyPress(event);
        return true;
    }
    // Held down, Alt repeats; it is still alone until another key comes.
    if (event->key() != Qt::Key_Alt)
        altAlone_ = false;
    else if (!event->isAutoRepeat())
        altAlone_ = true;
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // The editor is the window's only tab stop: Tab moves the focus back onto it.
    if (tab && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return true;
    if (actions_ && actions_->isShortCut(event))
        return true;
    if (!menuBar)
        return false;
    // F10 held down enters menu mode once; its repeats are no new presses.
    const bool f10 =
        event->key() == Qt::Key_F10 && modifiers == Qt::NoModifier && !event->isAutoRepeat();
    const QChar letter =
        modifiers == Qt::AltModifier || modifiers == (Qt::AltModifier | Qt::ShiftModifier)
            ? accessLetterOf(event)
            : QChar();
    const bool altLetter = !letter.isNull() && menuBar->buttonWithAccessKey(letter);
    if (!f10 && !altLetter)
        return false;
    // The key that starts menu mode is still a key-down of the focused control.
    if (auto* control = dynamic_cast<KeyDownControl*>(receiver))
        control->keyDown(event);
    if (f10)
        menuBar->enterMenuMode();
    else
        menuBar->dropByAccessKey(letter);
    return true;
}
