// merrowin-icongen: the desktop icon in the sizes of the hicolor theme, from the skin's window
// icon. Each size the icon file holds is taken as drawn; the others are scaled from the nearest
// larger image (or the largest one), so small sizes stay crisp.
//
//     merrowin-icongen Skin/Application.ico OUTDIR NAME SIZE...
// writes OUTDIR/<size>x<size>/apps/NAME.png for each size.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // image format plugins (ICO) load through it
    if (argc < 5) {
        std::fprintf(stderr, "usage: merrowin-icongen ICON.ico OUTDIR NAME SIZE...\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    QList<QImage> images;
    do {
        QImage image = reader.read();
        if (image.isNull()) break;
        images.append(image.convertToFormat(QImage::Format_ARGB32));
    } while (reader.jumpToNextImage());
    if (images.isEmpty()) {
        std::fprintf(stderr, "merrowin-icongen: cannot read %s: %s\n", argv[1],
                     qPrintable(reader.errorString()));
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "merrowin-icongen: bad size %s\n", argv[i]);
            return 2;
        }
        // The smallest image at least this big, else the biggest one.
        const QImage* source = nullptr;
        for (const QImage& image : images) {
            const bool bigEnough = image.width() >= size;
            if (source == nullptr ||
                (bigEnough && (source->width() < size || image.width() < source->width())) ||
                (!bigEnough && source->width() < size && image.width() > source->width()))
                source = &image;
        }
        const QImage scaled =
            source->width() == size
                ? *source
                : source->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir) || !scaled.save(dir + "/" + name + ".png", "PNG")) {
            std::fprintf(stderr, "merrowin-icongen: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
