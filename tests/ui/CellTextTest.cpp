// How a grid cell lays its text out and draws it: lines break at blanks only, the shaped text
// is cut where the rule says, and what is drawn lands where the alignment puts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QAbstractItemModel>
#include <vector>

#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CellText.h"
#include "ui/controls/SkinFont.h"

namespace {

const QFont& Font() {
    static const QFont font = CellHeightFont("Arial", 15, 0);
    return font;
}

qreal Advance(const QString& text) { return QFontMetricsF(Font()).horizontalAdvance(text); }

// The rows and columns of an image that hold ink: anything not white, or with `dark` only
// what is darker than middle grey.
struct Ink {
    int left = -1, right = -1;
    std::vector<bool> rows;
};

Ink InkOf(const QImage& image, bool dark = false) {
    Ink ink;
    ink.rows.assign(image.height(), false);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (dark ? qGray(pixel) >= 128 : pixel == qRgb(255, 255, 255)) continue;
            ink.rows[y] = true;
            if (ink.left < 0 || x < ink.left) ink.left = x;
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

// Bands of consecutive inked rows: one per line drawn.
int Bands(const Ink& ink) {
    int bands = 0;
    for (size_t y = 0; y < ink.rows.size(); ++y)
        if (ink.rows[y] && (y == 0 || !ink.rows[y - 1])) ++bands;
    return bands;
}

QImage Drawn(const QString& text, QSize size, Qt::Alignment alignment, int width) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    CellText(text, Font()).Draw(&painter, QRect((size.width() - width) / 2, 0, width, size.height()),
                                alignment);
    return image;
}

TEST(CellText, LinesBreakAtBlanksOnly) {
    const QString chinese = QString::fromUtf8("\xe4\xb8\x8d\xe6\x94\xaf\xe6\x8c\x81 AP");
    struct Case {
        QString text;
        qreal width;
        std::vector<int> starts;
    };
    const Case cases[] = {
        // No blank: one line however narrow, never cut at a colon, dot or hyphen.
        {"02:4d:57:00:00:01", 5, {0}},
        {"198.51.100.200", 5, {0}},
        {"Merrowin OX-222", Advance("OX-"), {0, 9}},
        // A Chinese word stays whole.
        {chinese, Advance("AP"), {0, 4}},
        // As many words on a line as it holds.
        {"V2.5.9 build 202412", Advance("V2.5.9 build") + 1, {0, 13}},
        {"V2.5.9 build 202412", Advance("V2.5.9 build 202412") + 1, {0}},
        {"a b c", 1, {0, 2, 4}},
        // A device's line break or tab is a blank like the others.
        {"north\nmast", 1000, {0}},
        {"north\tmast", 1, {0, 6}},
        // Blanks the text starts with stay on the first line; blanks alone draw nothing.
        {"  ridge", 1, {0}},
        {"   ", 100, {}},
        {"", 100, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellText(c.text, Font()).LineStarts(c.width), c.starts)
            << c.text.toStdString() << " at " << c.width;
}

TEST(CellText, NeedIsTheNarrowestWidthThatHoldsTheText) {
    const CellText mac("02:4d:57:00:00:01", Font());
    EXPECT_NEAR(mac.Need(1), Advance("02:4d:57:00:00:01"), 1);
    EXPECT_EQ(mac.Need(2), mac.Need(1));
    const CellText version("V2.5.9 build 202412", Font());
    // Two lines: the wider line of the better of the two splits.
    EXPECT_NEAR(version.Need(2),
                std::min(std::max(Advance("V2.5.9"), Advance("build 202412")),
                         std::max(Advance("V2.5.9 build"), Advance("202412"))),
                1);
    EXPECT_EQ(version.LineStarts(version.Need(2)).size(), 2u);
    EXPECT_EQ(version.LineStarts(version.Need(2) - 1).size(), 3u);
    EXPECT_EQ(version.LineStarts(version.Need(1)).size(), 1u);
    EXPECT_EQ(version.LineStarts(version.Need(1) - 1).size(), 2u);
    EXPECT_EQ(CellText("", Font()).Need(2), 0);
}

TEST(CellText, DrawsEachLineWhereTheAlignmentPutsIt) {
    const CellText version("V2.5.9 build 202412", Font());
    const int two = version.Need(2);
    const QSize size(300, 60);
    // Centred both ways: two lines, the ink in the middle of the image.
    const Ink centred = InkOf(Drawn("V2.5.9 build 202412", size, Qt::AlignCenter, two));
    EXPECT_EQ(Bands(centred), 2);
    EXPECT_NEAR(centred.left, size.width() - 1 - centred.right, 3);
    int top = 0, bottom = size.height() - 1;
    while (!centred.rows[top]) ++top;
    while (!centred.rows[bottom]) --bottom;
    EXPECT_NEAR(top, size.height() - 1 - bottom, 4);
    // Wide enough for one line: one band.
    EXPECT_EQ(Bands(InkOf(Drawn("V2.5.9 build 202412", size, Qt::AlignCenter, 290))), 1);
    // Left and right alignment put the ink at the rect's edges.
    const int rectLeft = (size.width() - two) / 2;
    const Ink left = InkOf(Drawn("V2.5.9 build 202412", size, Qt::AlignLeft | Qt::AlignTop, two));
    EXPECT_NEAR(left.left, rectLeft, 2);
    const Ink right =
        InkOf(Drawn("V2.5.9 build 202412", size, Qt::AlignRight | Qt::AlignBottom, two));
    EXPECT_NEAR(right.right, rectLeft + two - 1, 2);
    EXPECT_TRUE(right.rows[size.height() - 4] || right.rows[size.height() - 5]);
    // A word wider than the cell runs over both edges evenly when centred.
    const Ink over = InkOf(Drawn("02:4d:57:00:00:01", size, Qt::AlignCenter, 40));
    EXPECT_EQ(Bands(over), 1);
    EXPECT_LT(over.left, (size.width() - 40) / 2);
    EXPECT_NEAR(over.left, size.width() - 1 - over.right, 3);
}

TEST(CellText, RightToLeftTextIsDrawnByQtsOwnWrap) {
    const QString hebrew = QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    CellText text(hebrew, Font());
    EXPECT_FALSE(text.Plain());
    EXPECT_TRUE(CellText("ridge", Font()).Plain());
    EXPECT_GT(Bands(InkOf(Drawn(hebrew, QSize(200, 40), Qt::AlignCenter, 200))), 0);
}

// The grid draws a cell's new text once it changes; the texts it keeps are keyed by text.
TEST(CellText, TheGridDrawsTheTextACellHasNow) {
    CGridCtrl grid;
    grid.resize(400, 200);
    grid.SetColumns({"A"}, {300});
    grid.SetCellLook(Font(), Qt::black);
    grid.InsertRow();
    grid.SetItemText(1, 0, "north");
    grid.show();
    const QImage first = grid.viewport()->grab().toImage();
    grid.SetItemText(1, 0, "south mast");
    const QImage second = grid.viewport()->grab().toImage();
    grid.SetItemText(1, 0, "north");
    const QImage third = grid.viewport()->grab().toImage();
    EXPECT_NE(first, second);
    EXPECT_EQ(first, third);
    // Filled while redrawing is off, as the pages fill their rows, the grid shows the fill.
    grid.SetRedraw(false);
    grid.ResetRows(1);
    grid.SetItemText(1, 0, "south mast");
    grid.SetRedraw(true);
    EXPECT_EQ(grid.viewport()->grab().toImage(), second);
}

// The current cell gets the style's focus frame around its text, which stays where the
// other cells put it.
TEST(CellText, TheCurrentCellsTextStaysWhereItWas) {
    CGridCtrl grid;
    grid.SetColumns({"A"}, {300});
    grid.SetCellLook(Font(), Qt::black);
    grid.InsertRow();
    grid.SetItemText(1, 0, "V2.5.9 build 202412");
    const auto draw = [&](bool focus) {
        QImage image(84, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&grid);
        option.widget = &grid;
        option.rect = image.rect();
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
        if (focus) option.state |= QStyle::State_HasFocus;
        grid.itemDelegate()->paint(&painter, option, grid.model()->index(0, 0));
        return image;
    };
    const QImage plain = draw(false), focused = draw(true);
    EXPECT_NE(plain, focused);
    // The text's dark strokes lie where they were; the frame is light.
    const Ink before = InkOf(plain, true), after = InkOf(focused, true);
    EXPECT_EQ(Bands(before), 2);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.rows, before.rows);
}

// A cell with a picture alone is drawn by the grid itself, with the style's pixels, at 100 %
// and 200 %.
TEST(CellText, APictureCellLooksAsTheStyleDrawsIt) {
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap picture(QSize(50, 30) * ratio);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(30, 120, 200));
            p.drawEllipse(picture.rect().adjusted(2, 2, -2, -2));
        }
        picture.setDevicePixelRatio(ratio);
        CGridCtrl grid;
        grid.SetColumns({"A"}, {120});
        grid.SetImageList({picture});
        grid.InsertRow();
        grid.SetItemImage(1, 0, 0);
        const auto canvas = [&] {
            QImage image(QSize(121, 48) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            return image;
        };
        QStyleOptionViewItem option;
        option.initFrom(&grid);
        option.widget = &grid;
        option.rect = QRect(0, 0, 121, 48);
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
        QImage own = canvas();
        {
            QPainter painter(&own);
            grid.itemDelegate()->paint(&painter, option, grid.model()->index(0, 0));
        }
        QImage styled = canvas();
        {
            QPainter painter(&styled);
            QStyleOptionViewItem opt = option;
            opt.features = QStyleOptionViewItem::HasDecoration;
            opt.icon = QIcon(picture);
            opt.decorationSize = QSize(50, 30);
            opt.decorationAlignment = Qt::AlignCenter;
            opt.displayAlignment = Qt::AlignCenter;
            grid.style()->drawControl(QStyle::CE_ItemViewItem, &opt, &painter, &grid);
        }
        // The same pixels as the style's, in the middle of the cell (the style keeps a
        // picture without a text at the left).
        const Ink mine = InkOf(own), its = InkOf(styled);
        ASSERT_GE(mine.left, 0);
        EXPECT_NEAR(mine.left, own.width() - 1 - mine.right, ratio) << ratio;
        const int width = mine.right - mine.left + 1;
        EXPECT_EQ(its.right - its.left + 1, width) << ratio;
        EXPECT_EQ(own.copy(mine.left, 0, width, own.height()),
                  styled.copy(its.left, 0, width, styled.height()))
            << ratio;
        EXPECT_NE(own, canvas()) << "the picture is drawn";
        // The current cell's picture stays where it was.
        QImage current = canvas();
        {
            QPainter painter(&current);
            QStyleOptionViewItem focused = option;
            focused.state |= QStyle::State_HasFocus;
            grid.itemDelegate()->paint(&painter, focused, grid.model()->index(0, 0));
        }
        const Ink was = InkOf(own, true), now = InkOf(current, true);
        EXPECT_EQ(now.left, was.left) << ratio;
        EXPECT_EQ(now.right, was.right) << ratio;
        EXPECT_EQ(now.rows, was.rows) << ratio;
    }
}

}  // namespace
