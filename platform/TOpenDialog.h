#pragma once

#include <QObject>
#include <QString>

// The file-open dialog, and the keeper of the current file name: the full path last confirmed
// in it. The name need not exist; a dialog ended without a name, or with one longer than the
// system's path limit, counts as a cancel.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPath = 260;

    explicit TOpenDialog(QObject* parent = nullptr);

    QString fileName() const { return fileName_; }
    // "Description|pattern", as the component library writes a filter.
    void setFilter(const QString& filter);
    QString nameFilter() const { return nameFilter_; }
    void setInitialDir(const QString& dir) { initialDir_ = dir; }

    // Runs the dialog modally; true when a name was confirmed, which then is the file name.
    bool execute();

    // Whether the file under the current name has been read or written since it was chosen:
    // clear from the moment a new name is confirmed until a load or save of it succeeds.
    bool fileOpened() const { return fileOpened_; }
    void setFileOpened(bool opened) { fileOpened_ = opened; }

    // False when the name holds characters standing for bytes that the dialog could not decode
    // (a file name that is not UTF-8) and no file is spelled so: the name then means another
    // file than the one chosen, which must be neither opened nor created.
    bool fileNameSpelled() const { return fileNameSpelled_; }

private:
    QString fileName_;
    QString nameFilter_;
    QString initialDir_;
    bool fileOpened_ = false;
    bool fileNameSpelled_ = true;
};
