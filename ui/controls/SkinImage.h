#pragma once
// Skin pictures at the screen's scale: on a screen scaled above 100 % a picture "name.ext" is
// read from its twin "name@2x.ext" when the skin has one. The twin carries device pixel ratio
// 2, so it takes the same room as the picture and is drawn with all its pixels.

#include <QImage>
#include <QPixmap>
#include <QString>

// The file to read for `path` at the current scale (the path itself when there is no twin).
QString SkinFileFor(const QString& path);
// The same for a screen of the given device pixel ratio.
QString SkinFileFor(const QString& path, qreal screenRatio);
QPixmap LoadSkinPixmap(const QString& path);
QImage LoadSkinImage(const QString& path);
// The picture made exactly `size` layout pixels large (null when it cannot be read).
QPixmap LoadSkinPixmap(const QString& path, QSize size);
