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
    QFileDialog dialog(Application::mainWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file or folder is accepted; opening it then fails.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter_);
    dialog.setSizeGripEnabled(true);
    // Qt's own dialog on every desktop: a native "open" dialog refuses the name of a file that
    // does not exist yet, which this one must accept.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (fileName_.isEmpty())
        dialog.setDirectory(initialDir_);
    else
        dialog.selectFile(fileName_);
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
