#include "ui/controls/SkinImage.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace {

constexpr int kTwinScale = 2;

}  // namespace

QString SkinFileFor(const QString& path) {
    return SkinFileFor(path, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

QString SkinFileFor(const QString& path, qreal screenRatio) {
    if (path.isEmpty() || screenRatio <= 1.0) return path;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // No dot gives -1, and a dot before the last slash belongs to a folder: either way no
    // extension, no twin.
    if (dot <= slash) return path;
    QString twin = path;
    twin.insert(dot, QStringLiteral("@%1x").arg(kTwinScale));
    return QFileInfo::exists(twin) ? twin : path;
}

namespace {

template <class Picture>
Picture LoadAtScale(const QString& path) {
    const QString file = SkinFileFor(path);
    Picture picture;
    if (file.isEmpty() || !picture.load(file)) return Picture();
    if (file != path) picture.setDevicePixelRatio(kTwinScale);
    return picture;
}

}  // namespace

QPixmap LoadSkinPixmap(const QString& path) { return LoadAtScale<QPixmap>(path); }

QPixmap LoadSkinPixmap(const QString& path, QSize size) {
    QPixmap pixmap = LoadSkinPixmap(path);
    if (pixmap.isNull()) return pixmap;
    const qreal ratio = pixmap.devicePixelRatio();
    if (pixmap.deviceIndependentSize().toSize() == size) return pixmap;
    // Scaled in device pixels: 16x16 asked of a 2x twin becomes 32x32.
    pixmap = pixmap.scaled(size * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QImage LoadSkinImage(const QString& path) { return LoadAtScale<QImage>(path); }
