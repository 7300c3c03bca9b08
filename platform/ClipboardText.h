#pragma once

#include <QByteArray>
#include <QMimeData>

// The text the editor puts on the clipboard, as UTF-8, made once when it is copied. Other
// programs ask for it in their own time (an input method's clipboard history asks for every
// copy at once), and the X selection is served outside any event handler: what they ask for
// is the copy made already, and an answer that would need memory there is not gets none,
// where making it would have ended the program.
class ClipboardText : public QMimeData {
    Q_OBJECT
public:
    explicit ClipboardText(QByteArray utf8);
    const QByteArray& utf8() const { return utf8_; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray utf8_;
};
