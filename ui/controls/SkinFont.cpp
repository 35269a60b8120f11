#include "ui/controls/SkinFont.h"

#include <QFontMetrics>
#include <map>
#include <mutex>
#include <tuple>

namespace {

// The em size found for a face, cell height and weight: every skinned text of a look asks
// again, and the fonts do not change while the program runs.
int FittingPixelSize(const QFont& shape, int height) {
    static std::mutex mutex;
    static std::map<std::tuple<QString, int, int>, int> found;
    const auto key = std::make_tuple(shape.family(), height, int(shape.weight()));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto it = found.find(key); it != found.end()) return it->second;
    }
    QFont font = shape;
    // Shrink the em size until ascent plus descent fit the cell.
    int chosen = height;
    for (int px = height; px > 1; --px) {
        chosen = px;
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        if (metrics.ascent() + metrics.descent() <= height) break;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    found.emplace(key, chosen);
    return chosen;
}

}  // namespace

QFont CellHeightFont(const QString& face, int height, int weight) {
    QFont font(face);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(weight > 0 ? QFont::Weight(qBound(1, weight, 1000)) : QFont::Normal);
    if (height <= 0) return font;
    font.setPixelSize(FittingPixelSize(font, height));
    return font;
}
