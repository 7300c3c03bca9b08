#include "platform/TApplication.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <csignal>

namespace Application {

namespace {
QPointer<QWidget> theMainWindow;
}

QWidget* mainWindow() { return theMainWindow; }

void setMainWindow(QWidget* window) {
    if (!theMainWindow)
        theMainWindow = window;
}

void reactivateMainWindow() {
    QWidget* window = theMainWindow;
    if (!window || !window->isVisible())
        return;
    // A window manager hands the focus back itself, but Qt may not hear of it; without one,
    // nobody does. Asking for it is harmless either way.
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
}

void choosePlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void initialise() {
    // A write beyond the file-size limit must fail with EFBIG and be reported, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/dciedit.svg")));
}

QString titleFromExecutable(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf('.'));
    return name.left(1) + name.mid(1).toLower();
}

QString title() { return titleFromExecutable(QCoreApplication::applicationFilePath()); }

QString messageForBox(const QString& message) {
    const QByteArray bytes = message.toUtf8();
    if (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) > '.')
        return message + QLatin1Char('.');
    return message;
}

void handleException(const std::exception& error) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QMessageBox box(QMessageBox::Critical, title(), QString(), QMessageBox::Ok, mainWindow());
    // A message names files, and a file name is data: never markup, never a link.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setText(messageForBox(QString::fromUtf8(error.what())));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    reactivateMainWindow();
}

} // namespace Application
