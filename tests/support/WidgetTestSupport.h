#pragma once

// Shared by the widget tests: a shown, active main window, and the modal boxes and dialogs it
// opens, answered from a queued call as a user would answer them.

#include "form/FMainForm.h"
#include "platform/TApplication.h"
#include "platform/TPopupMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

inline std::unique_ptr<TMainForm> shownForm() {
    Application::initialise();
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the window did not become active");
    return form;
}

// Calls `answer` with the next modal widget of type W once it shows; a widget that has not
// shown within five seconds fails the running test.
template <class W> void whenModalShows(std::function<void(W*)> answer) {
    auto poll = std::make_shared<std::function<void()>>();
    const QDeadlineTimer deadline(5000);
    *poll = [answer, poll, deadline] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            answer(w);
            *poll = nullptr; // the lambda held itself
            return;
        }
        if (deadline.hasExpired()) {
            QTest::qFail(
                qPrintable(QStringLiteral("no %1 showed").arg(W::staticMetaObject.className())),
                __FILE__, __LINE__);
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

// Answers the next error box with OK and keeps its text; empty when none showed.
struct ErrorBox {
    QString text, title;
    bool critical = false;
    void expect() {
        whenModalShows<QMessageBox>([this](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            critical = box->icon() == QMessageBox::Critical;
            box->button(QMessageBox::Ok)->click();
        });
    }
};

// Types a name into the next open dialog and confirms it, or cancels it when `name` is null.
inline void answerOpenDialog(const QString& name, QString* startName = nullptr) {
    whenModalShows<QFileDialog>([name, startName](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (startName)
            *startName = edit ? edit->text() : QString();
        if (name.isNull()) {
            dialog->reject();
            return;
        }
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// Types text a character at a time, as a keyboard layout that has the characters would.
inline void typeInto(QWidget* target, const QString& text) {
    for (QChar ch : text) {
        const int key = ch.unicode() < 0x80 ? QChar(ch).toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// Presses keys named as QKeySequence writes them ("Shift+Left", "Ctrl+Home"), one at a time.
inline void press(QWidget* target, const QString& keys) {
    for (const QString& key : keys.split(' ', Qt::SkipEmptyParts)) {
        const QKeyCombination combination = QKeySequence(key)[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }
}

inline void setClipboardText(const QString& text) { QApplication::clipboard()->setText(text); }
