/*
 * Builds an icon from raw pixel files in the resource folder of the given name, one pixmap a size.
 * An unknown name gives an empty icon.
 */
#include "platform/Pictures.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QResource>

QIcon builtInPicture(const QString& name) {
    QIcon icon;
    const QDir folder(QStringLiteral(":/icons/") + name);
    for (const QString& file : folder.entryList(QDir::Files)) {
        // Each file is a square's pixels, named by its side: 16.argb, 24.argb...
        const int side = file.section(QLatin1Char('.'), 0, 0).toInt();
        const QResource pixels(folder.filePath(file));
        // The pixels are read in place, so the data must be uncompressed and exactly four bytes a
        // pixel: 1024 for side 16.
        if (side <= 0 || pixels.compressionAlgorithm() != QResource::NoCompression ||
            pixels.size() != qint64(side) * side * 4)
            continue;
        icon.addPixmap(QPixmap::fromImage(
            QImage(pixels.data(), side, side, QImage::Format_ARGB32_Premultiplied)));
    }
    return icon;
}
