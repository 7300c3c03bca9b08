#include "platform/TApplication.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>
#include <csignal>

// Q_INIT_RESOURCE must be called from the global namespace.
static bool registerResources() {
    Q_INIT_RESOURCE(dciedit);
    return true;
}

namespace Application {

// Resources linked from a static library register only when asked to; once is enough.
void useResources() {
    static const bool registered = registerResources();
    (void)registered;
}

void initialise() {
    useResources();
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
    QWidget* owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title(), messageForBox(QString::fromUtf8(error.what())),
                    QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // Without a window manager nobody hands the focus back to the window that was active.
    if (owner)
        owner->activateWindow();
}

} // namespace Application
