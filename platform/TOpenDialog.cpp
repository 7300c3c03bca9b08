#include "platform/TOpenDialog.h"

#include "platform/TApplication.h"

#include <QFileDialog>
#include <QFileInfo>

TOpenDialog::TOpenDialog(QObject* parent) : QObject(parent) {}

void TOpenDialog::setFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    nameFilter_ =
        parts.size() == 2 ? parts[0] + QStringLiteral(" (") + parts[1] + QLatin1Char(')') : filter;
}

bool TOpenDialog::execute() {
    // One dialog for the window's life: ending a file dialog costs more than the Open of a
    // megabyte after it (Qt writes and syncs its settings, and stops its folder reader), and
    // the user waits for that between the Return and the text.
    if (!dialog_) {
        dialog_ = new QFileDialog(Application::mainWindow());
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        // A typed name of a missing file or folder is accepted; opening it then fails.
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setSizeGripEnabled(true);
        // Qt's own dialog on every desktop: a native "open" dialog refuses the name of a file
        // that does not exist yet, which this one must accept.
        dialog_->setOption(QFileDialog::DontUseNativeDialog);
    }
    QFileDialog& dialog = *dialog_;
    dialog.setNameFilter(nameFilter_);
    if (fileName_.isEmpty()) {
        dialog.setDirectory(initialDir_);
        dialog.selectFile(QString()); // nothing left from a cancelled dialog
    } else {
        dialog.selectFile(fileName_);
    }
    const int result = dialog.exec();
    Application::reactivateMainWindow();
    if (result != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty() || chosen.first().size() > kMaxPath)
        return false;
    fileName_ = chosen.first();
    fileOpened_ = false;
    fileNameSpelled_ =
        !fileName_.contains(QChar::ReplacementCharacter) || QFileInfo::exists(fileName_);
    return true;
}
