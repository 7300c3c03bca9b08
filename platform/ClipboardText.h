#pragma once

#include "platform/X11Desktop.h"

#include <QByteArray>
#include <QMimeData>
#include <cstdint>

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

// Declines another program's request for the clipboard or the selection as Latin-1 text
// (STRING, TEXT) when there is no memory to make it: Qt makes that answer outside any event
// handler, where running out of memory would end the program. The program asking can take the
// text as UTF-8, which Qt answers from the copy already made.
class SelectionRequestGuard : public InstalledNativeFilter {
public:
    explicit SelectionRequestGuard(QObject* parent);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    uint32_t textAtom_ = 0;
    uint32_t clipboardAtom_ = 0;
};
