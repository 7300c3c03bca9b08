#include "platform/ClipboardText.h"

#include <QStringList>
#include <new>

namespace {
const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");
} // namespace

ClipboardText::ClipboardText(QByteArray utf8) : utf8_(std::move(utf8)) {}

QStringList ClipboardText::formats() const { return {kPlainText, kUtf8Text}; }

bool ClipboardText::hasFormat(const QString& mimeType) const {
    return mimeType == kPlainText || mimeType == kUtf8Text;
}

QVariant ClipboardText::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!hasFormat(mimeType))
        return {};
    if (type.id() != QMetaType::QString)
        return utf8_; // shared, not copied
    try {
        return QString::fromUtf8(utf8_);
    } catch (const std::bad_alloc&) {
        return {};
    }
}
