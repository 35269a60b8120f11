#include "ui/controls/SkinImage.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace {

constexpr int kTwinScale = 2;

bool WantsTwin() { return qGuiApp && qGuiApp->devicePixelRatio() > 1.0; }

}  // namespace

QString SkinFileFor(const QString& path) {
    if (path.isEmpty() || !WantsTwin()) return path;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot <= slash) return path;
    QString twin = path;
    twin.insert(dot, QStringLiteral("@%1x").arg(kTwinScale));
    return QFileInfo::exists(twin) ? twin : path;
}

QPixmap LoadSkinPixmap(const QString& path) {
    const QString file = SkinFileFor(path);
    QPixmap pixmap;
    if (file.isEmpty() || !pixmap.load(file)) return QPixmap();
    if (file != path) pixmap.setDevicePixelRatio(kTwinScale);
    return pixmap;
}

QPixmap LoadSkinPixmap(const QString& path, QSize size) {
    QPixmap pixmap = LoadSkinPixmap(path);
    if (pixmap.isNull()) return pixmap;
    const qreal ratio = pixmap.devicePixelRatio();
    if (pixmap.deviceIndependentSize().toSize() == size) return pixmap;
    pixmap = pixmap.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QImage LoadSkinImage(const QString& path) {
    const QString file = SkinFileFor(path);
    QImage image;
    if (file.isEmpty() || !image.load(file)) return QImage();
    if (file != path) image.setDevicePixelRatio(kTwinScale);
    return image;
}
