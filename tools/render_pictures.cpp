// Renders each picture's SVG at the sizes a screen asks for, as the library is built:
// `render_pictures OUT SIZES FILE.svg...` writes OUT/NAME/SIZE.argb for each size in the
// comma-separated SIZES, the image's pixels as they lie in memory (32-bit premultiplied ARGB,
// rows top to bottom, in this machine's byte order). The program takes them as they are: it
// needs no SVG library, icon engine or image format plugin at start-up, nor decodes anything.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT SIZES FILE.svg...\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QList<QByteArray> sizes = QByteArray(argv[2]).split(',');
    for (int i = 3; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer svg(file);
        if (!svg.isValid()) {
            std::fprintf(stderr, "%s: not a picture\n", argv[i]);
            return 1;
        }
        const QString folder = out + QLatin1Char('/') + QFileInfo(file).completeBaseName();
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "%s: cannot be made\n", qPrintable(folder));
            return 1;
        }
        for (const QByteArray& size : sizes) {
            const int side = size.toInt();
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            svg.render(&painter);
            painter.end();
            QFile pixels(folder + QLatin1Char('/') + QString::number(side) + ".argb");
            const auto length = qint64(image.sizeInBytes());
            if (side <= 0 || !pixels.open(QIODevice::WriteOnly) ||
                pixels.write(reinterpret_cast<const char*>(image.constBits()), length) != length ||
                !pixels.flush()) {
                std::fprintf(stderr, "%s: cannot be written\n", qPrintable(pixels.fileName()));
                return 1;
            }
        }
    }
    return 0;
}
