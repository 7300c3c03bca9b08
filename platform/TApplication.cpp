#include "platform/TApplication.h"

#include "platform/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>
#include <csignal>
#include <malloc.h>
#include <xcb/xcb.h>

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
    // Qt's own idea of the active window, which Qt 6.4's activateWindow leaves to the window
    // manager; later Qt calls this deprecated, in favour of activateWindow alone.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

void choosePlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

QString displayProblem(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return QString();
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QString();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return QStringLiteral("no display to show the window on (DISPLAY and "
                                  "WAYLAND_DISPLAY are unset)");
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platforms"));
        if (platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
            return QStringLiteral("no X display to show the window on (DISPLAY is unset), and "
                                  "Qt's Wayland support (qt6-wayland) is not installed");
        return QString();
    }
    // With X there, the window goes to it (see choosePlatform).
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!answered)
        return QStringLiteral("cannot open the X display %1").arg(qEnvironmentVariable("DISPLAY"));
    return QString();
}

void shareOneHeap() { ::mallopt(M_ARENA_MAX, 1); }

void initialise() {
    // A write beyond the file-size limit must fail with EFBIG and be reported, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    QThreadPool::globalInstance()->setStackSize(2u << 20);
    QApplication::setWindowIcon(builtInPicture(QStringLiteral("dciedit")));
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

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc& error) {
        // What could not be made is not held: the box has the little it needs.
        handleException(error);
        return true;
    }
}

namespace {

void showBox(QMessageBox::Icon icon, const QString& message) {
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QMessageBox box(icon, title(), QString(), QMessageBox::Ok, mainWindow());
    // A message names files, and a file name is data: never markup, never a link.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setText(messageForBox(message));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    reactivateMainWindow();
}

} // namespace

void handleException(const std::exception& error) {
    // Memory running out says so in words, whichever handler it stopped.
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    showBox(QMessageBox::Critical,
            QString::fromUtf8(outOfMemory ? kOutOfMemoryMessage : error.what()));
}

void showMessage(const QString& message) { showBox(QMessageBox::Information, message); }

} // namespace Application
