#include "platform/TPopupMenu.h"

#include "platform/AccessKeys.h"
#include "platform/SharedStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>

namespace {

// A classic menu highlights greyed items too, so that the first item is highlighted when the
// menu drops even where it is greyed, and the access letters move over greyed items.
class ClassicMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

TPopupMenu::TPopupMenu(QWidget* parent) : QMenu(parent) {
    setStyle(sharedStyle<ClassicMenuStyle>());
}

void TPopupMenu::keyPressEvent(QKeyEvent* event) {
    // A key typed while the menu was open and held back on its way (by a screen reader's
    // bridge) until the menu had closed goes where keys go now: typed quickly, Escape, Escape
    // closes the menu, then leaves menu mode.
    if (!isVisible()) {
        if (QWidget* focused = QApplication::focusWidget(); focused && focused != this)
            QCoreApplication::sendEvent(focused, event);
        return;
    }
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape: emit escaped(); return;
    case Qt::Key_Alt: emit altPressed(); return;
    case Qt::Key_Right:
        if (!(activeAction() && activeAction()->menu())) {
            emit passRequested(+1);
            return;
        }
        break;
    case Qt::Key_Left: emit passRequested(-1); return;
    default:
        if (const QString text = event->text();
            text.size() == 1 && text[0].isPrint() && !(modifiers & Qt::ControlModifier)) {
            // The letter typed, or else the Latin letter the key has in another layout.
            if (!chooseByAccessLetter(text[0]))
                if (const QChar latin = accessLetterOf(event); !latin.isNull())
                    chooseByAccessLetter(latin);
            return;
        }
    }
    QMenu::keyPressEvent(event);
}

bool TPopupMenu::chooseByAccessLetter(QChar letter) {
    const QChar wanted = letter.toUpper();
    QList<QAction*> matches;
    for (QAction* action : actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        if (!mnemonic.isEmpty() && (mnemonic[0].key() & 0xffff) == wanted.unicode())
            matches.append(action);
    }
    if (matches.isEmpty())
        return false;
    const bool anyEnabled =
        std::any_of(matches.begin(), matches.end(), [](QAction* a) { return a->isEnabled(); });
    if (!anyEnabled) {
        close();
        return true;
    }
    if (matches.size() == 1) {
        setActiveAction(matches.front());
        // Choose it the way Enter would, so that the menu closes as after any other choice.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QMenu::keyPressEvent(&enter);
        return true;
    }
    const qsizetype current = matches.indexOf(activeAction());
    setActiveAction(matches[(current + 1) % matches.size()]);
    return true;
}

// Only the left button chooses, as in any menu: another button's release does nothing.
void TPopupMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

void TPopupMenu::mouseMoveEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint()))
        emit mouseMovedOutside(event->globalPosition().toPoint());
    QMenu::mouseMoveEvent(event);
}
