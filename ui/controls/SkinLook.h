#pragma once
// What a skinned text control is drawn with: face, weight, cell height and colours. The
// controls take it from their owner; they never read the program's settings themselves.

#include <QColor>
#include <QString>

struct SkinTextLook {
    QString face = QStringLiteral("Arial");
    int weight = 0;   // 0 the default weight, else 1 to 1000
    int height = 16;  // cell height in pixels; 0 lets the system choose
    QColor text = QColor(0, 0, 0);
    // Buttons: the text under the mouse, pressed or selected. Labels: the background colour.
    QColor second = QColor(255, 255, 255);
};
