// Skinned controls: picture button, label, picture, pager, scrolled picture view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/UiTestSupport.h"
#include "tools/skingen/GifWriter.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CScrollBitmapWnd.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTDialog.h"
#include "ui/controls/CTMultiPages.h"
#include "ui/controls/CTPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/PageTurn.h"
#include "ui/controls/SkinFont.h"

using uitest::Near;
using uitest::WriteImage;

namespace {

// Each test gets a temporary folder for the images it writes and a 400×300 host dialog filled with
// kHostColor, so pixels where the host shows through can be told apart from a control's own.
class ControlsTest : public ::testing::Test {
  protected:
    // The failed ASSERT stops the test before any control is built if the temporary folder could
    // not be made; the shipped look is applied before each test body runs.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        uitest::UseShippedLook();
        host.m_bFill = true;
        host.m_fillColor = kHostColor;
        host.resize(400, 300);
    }

    // Declared before host, so it is initialised before the host member that SetUp fills with it.
    const QColor kHostColor = QColor(10, 120, 200);
    QTemporaryDir dir;
    // Controls a test creates with new and parents to host are deleted along with it when the
    // fixture ends, so the tests never delete them.
    CTDialog host{nullptr, false};
};

// ---- picture button ----

struct CaptionCase {
    int alignment;
    int offset;
    QSize button;
    QSize text;
    QPoint expected;
};

// Worked from the table: left with offset 50 gives x = 50 + 2 = 52 and y = (45 − 17) / 2 = 14;
// right gives 135 − 10 − 60 − 2 = 63; centred in 101 gives (101 − 20) / 2 = 40; in the last case x
// = 80 − 0 − 100 − 2 = −22 is clamped to 0 while y = (20 − 10) / 2 = 5.
TEST(CaptionPosition, FollowsTheAlignmentCodesAndClampsToTheButton) {
    const CaptionCase cases[] = {
        {256, 50, {135, 45}, {60, 17}, {52, 14}},  // left with offset
        {512, 10, {135, 45}, {60, 17}, {63, 14}},  // right: W - offset - tw - 2
        {768, 0, {101, 45}, {20, 17}, {40, 14}},   // centred, halves rounded toward zero
        {1024, 0, {135, 45}, {60, 17}, {0, 0}},    // top-left
        {1792, 0, {135, 45}, {60, 17}, {37, 0}},   // top centre
        {2048, 0, {135, 45}, {60, 17}, {0, 28}},   // bottom-left
        {2816, 0, {135, 45}, {60, 17}, {37, 28}},  // bottom centre
        {999, 7, {135, 45}, {60, 17}, {0, 0}},     // unknown code: top-left
        {768, 0, {80, 20}, {120, 30}, {0, 0}},     // wider and higher than the button
        {512, 0, {80, 20}, {100, 10}, {0, 5}},     // right, negative x clamped
    };
    // The streamed alignment code names the failing row, since every case runs through the same
    // assertion.
    for (const CaptionCase& c : cases) {
        EXPECT_EQ(CTButtonPicture::CaptionPosition(c.alignment, c.offset, c.button, c.text),
                  c.expected)
            << "alignment " << c.alignment;
    }
}

// The caption is painted where the alignment puts it, in the font the button uses.
TEST_F(ControlsTest, CaptionIsDrawnAtItsAlignedPosition) {
    auto* button = new CTButtonPicture(&host);
    button->setGeometry(20, 20, 200, 45);
    button->setText("Wide caption");
    button->m_normalTextColor = QColor(255, 0, 0);
    // One button serves both alignments; the offset is set again on each pass before the grab.
    for (int alignment : {CTButtonPicture::kAlignLeft, CTButtonPicture::kAlignRight}) {
        button->SetAlignment(alignment);
        button->SetOffset(30);
        const QImage shot = button->grab().toImage();
        // minX starts past the right edge and maxX at −1, so an unchanged maxX means no red pixel
        // was found.
        int minX = shot.width(), maxX = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (Near(shot.pixel(x, y), QColor(255, 0, 0), 80)) {
                    minX = qMin(minX, x);
                    maxX = qMax(maxX, x);
                }
        ASSERT_GE(maxX, 0) << "no caption drawn";
        // The width is measured in the button's own caption font and is only printed when the
        // right-aligned check fails.
        const QFontMetrics metrics(button->CaptionFont());
        const int tw = metrics.horizontalAdvance("Wide caption");
        if (alignment == CTButtonPicture::kAlignLeft) {
            // 32 is the offset 30 plus 2, the same left rule as the 52 in the CaptionPosition
            // table.
            EXPECT_NEAR(minX, 32, 3);
        } else {
            // 200 − 30 − 2 = 168: with x = W − offset − tw − 2, the caption's right edge lands at
            // W − offset − 2, whatever the text width.
            EXPECT_NEAR(maxX, 200 - 30 - 2, 3) << "text width " << tw;
        }
    }
}

// A 120×30 image is wider than the 100×40 button, so it fills the whole button: even the corner
// pixel at (99, 39), below the image's own 30 rows, shows its colour.
TEST_F(ControlsTest, ImageIsStretchedOnlyWhenLargerThanTheButton) {
    const QColor imageColor(250, 200, 0);
    auto* button = new CTButtonPicture(&host);
    button->setGeometry(10, 10, 100, 40);

    const QString big = WriteImage(dir, "big.bmp", {120, 30}, imageColor);
    button->SetStateImages(big, big, big, big);
    EXPECT_EQ(button->ImageRect(CTButtonPicture::Normal), QRect(0, 0, 100, 40));
    QImage shot = host.grab().toImage();
    EXPECT_TRUE(Near(shot.pixel(10 + 99, 10 + 39), imageColor));

    // An 80×20 image fits, so it keeps its size at the button's origin, and the point (90, 30),
    // outside it, shows the host.
    const QString small = WriteImage(dir, "small.bmp", {80, 20}, imageColor);
    button->SetStateImages(small, small, small, small);
    EXPECT_EQ(button->ImageRect(CTButtonPicture::Normal), QRect(0, 0, 80, 20));
    shot = host.grab().toImage();
    EXPECT_TRUE(Near(shot.pixel(10 + 5, 10 + 5), imageColor));
    // Around the image the window behind shows.
    EXPECT_TRUE(Near(shot.pixel(10 + 90, 10 + 30), kHostColor));
}

// Only the second path is missing, yet the third and fourth states stay empty though their file
// exists; the first still loads.
TEST_F(ControlsTest, StateImagesStopAtTheFirstMissingFile) {
    auto* button = new CTButtonPicture(&host);
    const QString a = WriteImage(dir, "a.bmp", {10, 10}, Qt::red);
    button->SetStateImages(a, dir.filePath("missing.bmp"), a, a);
    EXPECT_FALSE(button->StateImage(CTButtonPicture::Normal).isNull());
    EXPECT_TRUE(button->StateImage(CTButtonPicture::Hover).isNull());
    EXPECT_TRUE(button->StateImage(CTButtonPicture::Pressed).isNull());
    EXPECT_TRUE(button->StateImage(CTButtonPicture::Disabled).isNull());
}

// The host is shown first so the move events reach a visible button.
TEST_F(ControlsTest, HoverStartsOnEnterAndEndsWhenTheCursorIsGone) {
    host.show();
    auto* button = new CTButtonPicture(&host);
    button->setGeometry(10, 10, 100, 40);
    button->show();
    const QString n = WriteImage(dir, "n.bmp", {100, 40}, QColor(0, 200, 0));
    const QString h = WriteImage(dir, "h.bmp", {100, 40}, QColor(200, 0, 200));
    button->SetStateImages(n, h, n, n);

    // The real cursor is also placed inside, so the button's own cursor check, relied on below,
    // finds it there.
    QCursor::setPos(button->mapToGlobal(QPoint(50, 20)));
    QTest::mouseMove(button, QPoint(50, 20));
    EXPECT_EQ(button->CurrentState(), CTButtonPicture::Hover);
    EXPECT_TRUE(Near(button->grab().toImage().pixel(50, 20), QColor(200, 0, 200)));

    // The cursor leaves without a leave notice: the button's own check notices.
    QCursor::setPos(button->mapToGlobal(QPoint(500, 500)));
    // qWaitFor runs the event loop for up to 500 ms, giving the button's check time to see the
    // cursor gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->IsHovered(); }, 500));
    EXPECT_EQ(button->CurrentState(), CTButtonPicture::Normal);

    // Disabling switches the state to Disabled directly.
    button->setEnabled(false);
    EXPECT_EQ(button->CurrentState(), CTButtonPicture::Disabled);
}

// The pressed image p is passed third; a selected button shows it and a bold caption with no mouse
// press.
TEST_F(ControlsTest, SelectedButtonStaysPressedAndBold) {
    auto* button = new CTButtonPicture(&host);
    button->setGeometry(0, 0, 100, 40);
    const QString n = WriteImage(dir, "n.bmp", {100, 40}, QColor(0, 200, 0));
    const QString p = WriteImage(dir, "p.bmp", {100, 40}, QColor(0, 0, 220));
    button->SetStateImages(n, n, p, n);
    button->setText("Page");
    EXPECT_EQ(button->CaptionFont().weight(), QFont::Normal);
    button->SetSelected(true);
    EXPECT_EQ(button->CaptionFont().weight(), QFont::Bold);
    EXPECT_TRUE(Near(button->grab().toImage().pixel(2, 2), QColor(0, 0, 220)));
}

// ---- label ----

TEST_F(ControlsTest, LabelShowsTheWindowBehindAndPlainText) {
    // The caption is markup in angle brackets, used to see whether the label treats it as rich
    // text.
    auto* label = new CTStatic(&host);
    label->setGeometry(10, 10, 300, 30);
    label->SetStaticLook({"Arial", 0, 15, Qt::black, QColor(255, 255, 255)});
    label->setText("<b>x</b>");
    const QImage shot = host.grab().toImage();
    // Although the look carries white as its last colour, the label's right end shows the host's
    // fill.
    EXPECT_TRUE(Near(shot.pixel(10 + 290, 10 + 2), kHostColor));
    // Markup is shown as written, never interpreted: all eight characters take room.
    EXPECT_GT(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance("x") * 5);
}

// ---- picture ----

QString WriteGif(const QTemporaryDir& dir, const QString& name, int delay,
                 QSize size = QSize(8, 6), QRgb first = qRgb(255, 0, 0)) {
    // Builds three equal frames, red (or first), green and blue, each with the same delay, writes
    // them as a GIF with a three-colour palette and returns the file's path.
    QList<skingen::GifFrame> frames;
    const QRgb colors[3] = {first, qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (const QRgb c : colors) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(c);
        frames.append({img, delay});
    }
    const QByteArray data = skingen::WriteGif(frames, {colors[0], colors[1], colors[2]});
    const QString path = dir.filePath(name);
    uitest::WriteFile(path, data);
    return path;
}

// Delays of 5 and 20 play at 10 ms per unit, 50 and 200 ms; 3 and 4 would be 30 and 40 ms and are
// raised to 100 ms.
TEST_F(ControlsTest, AnimatedPictureUsesFrameDelaysWithAFloorForShortOnes) {
    struct Case {
        int delay;
        int interval;
    } cases[] = {{3, 100}, {4, 100}, {5, 50}, {20, 200}};
    for (const Case& c : cases) {
        CTPicture picture(&host);
        ASSERT_TRUE(
            picture.LoadPictureFile(WriteGif(dir, QString("d%1.gif").arg(c.delay), c.delay)));
        EXPECT_TRUE(picture.IsGif());
        EXPECT_EQ(picture.FrameCount(), 3);
        EXPECT_EQ(picture.size(), QSize(8, 6));
        // false here means an animation started rather than a still being drawn.
        EXPECT_FALSE(picture.DrawPicture());  // an animation starts instead of a still
        EXPECT_TRUE(picture.IsAnimating());
        EXPECT_EQ(picture.CurrentFrameInterval(), c.interval) << "delay " << c.delay;
    }
}

// At delay 5 each frame lasts 50 ms, so 2000 ms leaves room to reach the blue third frame and wrap
// back to frame 0.
TEST_F(ControlsTest, AnimationAdvancesFramesAndStops) {
    CTPicture picture(&host);
    ASSERT_TRUE(picture.LoadPictureFile(WriteGif(dir, "a.gif", 5)));
    picture.DrawPicture();
    EXPECT_TRUE(Near(picture.Surface().pixel(1, 1), Qt::red));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture.CurrentFrame() == 2; }, 2000));
    EXPECT_TRUE(Near(picture.Surface().pixel(1, 1), Qt::blue));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture.CurrentFrame() == 0; }, 2000));  // loops
    picture.StopAnimation();
    EXPECT_FALSE(picture.IsAnimating());
}

// A scaled screen plays the animation's twin drawn at twice the size, in the same room.
TEST_F(ControlsTest, AnimationOnAScaledScreenPlaysItsSharperTwin) {
    // Only the plain path is loaded; the "@2x" file beside it is 16×12 with a yellow first frame,
    // so the colour shows which file played.
    const QString plain = WriteGif(dir, "spin.gif", 5);
    WriteGif(dir, "spin@2x.gif", 5, QSize(16, 12), qRgb(255, 255, 0));
    // At ratio 2 the widget keeps its 8×6 size while the surface holds 16×12 pixels with a device
    // pixel ratio of 2.
    for (const qreal ratio : {1.0, 2.0}) {
        CTPicture picture(&host);
        ASSERT_TRUE(picture.LoadPictureFile(plain, ratio));
        EXPECT_EQ(picture.size(), QSize(8, 6)) << ratio;
        EXPECT_EQ(picture.FrameCount(), 3);
        EXPECT_EQ(picture.Surface().size(), QSize(8, 6) * ratio);
        EXPECT_EQ(picture.Surface().devicePixelRatio(), ratio);
        picture.DrawPicture();
        picture.StopAnimation();
        // (7, 5) scaled by the ratio is the bottom-right pixel of the surface, inside the frame at
        // both ratios.
        EXPECT_TRUE(Near(picture.Surface().pixel(int(7 * ratio), int(5 * ratio)),
                         ratio > 1 ? QColor(Qt::yellow) : QColor(Qt::red)))
            << ratio;
    }
}

// Loading resizes the widget to the image and keeps its position; a failed load leaves nothing to
// draw, not the earlier still.
TEST_F(ControlsTest, StillPictureTakesItsSizeAndAMissingOneFails) {
    CTPicture picture(&host);
    picture.move(7, 9);
    ASSERT_TRUE(picture.LoadPictureFile(WriteImage(dir, "line.bmp", {300, 2}, Qt::gray)));
    EXPECT_EQ(picture.geometry(), QRect(7, 9, 300, 2));
    EXPECT_TRUE(picture.DrawPicture());
    EXPECT_FALSE(picture.LoadPictureFile(dir.filePath("none.bmp")));
    EXPECT_FALSE(picture.DrawPicture());
}

// ---- pager ----

TEST(PagerButtons, ShowAtMostSevenWithEllipses) {
    // From the table: up to seven pages all show; otherwise first and last always show, a current
    // page up to 4 gives 1–5, a current page from count − 3 on gives the last five, and any other
    // page shows its neighbours between two ellipses.
    const struct {
        int count, current;
        std::vector<int> buttons;  // 0 = "..."
    } cases[] = {
        {0, 1, {}},
        {2, 1, {1, 2}},
        {7, 4, {1, 2, 3, 4, 5, 6, 7}},
        {9, 4, {1, 2, 3, 4, 5, 0, 9}},
        {9, 5, {1, 0, 4, 5, 6, 0, 9}},
        {9, 6, {1, 0, 5, 6, 7, 8, 9}},
        {9, 9, {1, 0, 5, 6, 7, 8, 9}},
        {8, 5, {1, 0, 4, 5, 6, 7, 8}},
        {100, 50, {1, 0, 49, 50, 51, 0, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTMultiPages::PageButtons(c.count, c.current), c.buttons)
            << c.count << " pages, on " << c.current;
}

// Records the page id and value of each page-turn event it receives; returning true marks the
// event handled, and every other event goes to QObject.
class PageTurnRecorder : public QObject {
  public:
    std::vector<std::pair<int, int>> turns;
    bool event(QEvent* e) override {
        if (e->type() != CPageTurnEvent::kType) return QObject::event(e);
        const auto* turn = static_cast<CPageTurnEvent*>(e);
        turns.emplace_back(turn->PageId(), turn->Value());
        return true;
    }
};

// For 9 pages on page 1 the buttons are 1, 2, 3, 4, 5, …, 9, so index 0 is the current page, 5 the
// ellipsis and 6 page 9; 134 comes back as the page id.
TEST_F(ControlsTest, PagerReportsOnlyOtherPageNumbers) {
    PageTurnRecorder container;
    auto* pager = new CTMultiPages(&host);
    pager->setGeometry(0, 0, 300, 23);
    pager->BindPager(&container, 134);
    pager->SetPageCount(9);
    pager->SetCurrentPage(1);
    auto click = [&](int index) {
        // Clicks land on the centre of the button's rect as the pager laid it out.
        QTest::mouseClick(pager, Qt::LeftButton, {}, pager->Buttons()[index].rect.center());
    };
    ASSERT_EQ(pager->Buttons().size(), 7u);
    click(0);  // the current page
    click(5);  // "..."
    EXPECT_TRUE(container.turns.empty());
    click(6);  // page 9
    ASSERT_EQ(container.turns.size(), 1u);
    EXPECT_EQ(container.turns[0], std::make_pair(134, 9));
    EXPECT_EQ(pager->CurrentPage(), 9);
    // With page 9 current the row becomes 1, …, 5, 6, 7, 8, 9, so index 2 holds page 5.
    EXPECT_EQ(pager->Buttons()[2].number, 5);  // now 1, ..., 5, 6, 7, 8, 9

    // Pressed on one button and released on another is no click.
    QTest::mousePress(pager, Qt::LeftButton, {}, pager->Buttons()[2].rect.center());
    // Pressed on page 5 and released on page 6, so no turn may be recorded.
    QTest::mouseRelease(pager, Qt::LeftButton, {}, pager->Buttons()[3].rect.center());
    EXPECT_EQ(container.turns.size(), 1u);

    // Binding again with no page count resets the pager to page 1 with no buttons.
    pager->BindPager(&container, 134);
    EXPECT_EQ(pager->CurrentPage(), 1);
    EXPECT_TRUE(pager->Buttons().empty());
}

// ---- scrolled picture view ----

TEST_F(ControlsTest, ScrollViewBarsAndTheRightEnd) {
    // In 1060×585 a 2000×1200 picture needs both bars; each takes 17 pixels, leaving 1043×568 for
    // the picture.
    CScrollBitmapWnd view;
    view.resize(1060, 585);
    ASSERT_TRUE(view.LoadPicture(WriteImage(dir, "big.png", {2000, 1200}, Qt::darkGreen)));
    EXPECT_TRUE(view.HorzBarShown());
    EXPECT_TRUE(view.VertBarShown());
    EXPECT_EQ(view.ViewRect(), QRect(0, 0, 1043, 568));

    view.HorzBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // The furthest offset is 2000 − 1043 = 957.
    EXPECT_EQ(view.Offset().x(), 2000 - (1060 - 17));
    view.HorzBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step is 5 pixels, as the vertical step below shows; stepping at the end stays at
    // 957.
    EXPECT_EQ(view.Offset().x(), 957);  // clamped
    view.HorzBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view.Offset().x(), 952);
    view.HorzBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    // Page steps leave both the offset and the bar's value at 952.
    EXPECT_EQ(view.Offset().x(), 952);  // page requests change nothing
    EXPECT_EQ(view.HorzBar()->value(), 952);
    view.HorzBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(view.Offset().x(), 0);
    view.VertBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view.Offset().y(), 5);
}

// 100 steps of 5 reach 500; widening the view by 100 moves the offset to 400, so the shown right
// edge stays at 500 + 1043 = 400 + 1143 = 1543.
TEST_F(ControlsTest, ScrollViewKeepsThePictureAnchoredWhenItGrows) {
    // A shown child gets its size changes at once.
    host.resize(1300, 700);
    auto* view = new CScrollBitmapWnd(&host);
    view->resize(1060, 585);
    host.show();
    ASSERT_TRUE(view->LoadPicture(WriteImage(dir, "big.png", {2000, 1200}, Qt::darkGreen)));
    for (int i = 0; i < 100; ++i)
        view->HorzBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(view->Offset().x(), 500);
    view->resize(1160, 585);
    EXPECT_EQ(view->Offset().x(), 400);
}

// One bar can call for the other: 1100×580 needs a horizontal bar, which leaves 568 rows, so 580
// also needs a vertical one; 1050×700 needs a vertical bar, which leaves 1043 columns, fewer than
// 1050.
TEST_F(ControlsTest, ScrollViewBarCombinations) {
    const struct {
        QSize picture;
        bool horz, vert;
    } cases[] = {
        {{500, 300}, false, false},
        {{1100, 580}, true, true},  // the horizontal bar leaves too little height
        {{1100, 500}, true, false},
        {{1050, 700}, true, true},  // the vertical bar leaves too little width
        {{900, 700}, false, true},
    };
    for (const auto& c : cases) {
        CScrollBitmapWnd view;
        view.resize(1060, 585);
        ASSERT_TRUE(view.LoadPicture(WriteImage(dir, "p.png", c.picture, Qt::darkGreen)));
        EXPECT_EQ(view.HorzBarShown(), c.horz) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(view.VertBarShown(), c.vert) << c.picture.width() << "x" << c.picture.height();
        // The bar widgets' visibility must match the reported flags even though the view is never
        // shown.
        EXPECT_EQ(view.HorzBar()->isVisibleTo(&view), c.horz);
        EXPECT_EQ(view.VertBar()->isVisibleTo(&view), c.vert);
    }
}

// A 100×50 picture sits at the top left and the rest is grey 192; a failed load drops the picture
// and both bars, so the earlier picture's spot turns grey.
TEST_F(ControlsTest, ScrollViewIsGreyOutsideASmallOrMissingPicture) {
    CScrollBitmapWnd view;
    view.resize(400, 300);
    ASSERT_TRUE(view.LoadPicture(WriteImage(dir, "s.png", {100, 50}, Qt::darkGreen)));
    QImage shot = view.grab().toImage();
    EXPECT_TRUE(Near(shot.pixel(50, 25), Qt::darkGreen));
    EXPECT_TRUE(Near(shot.pixel(200, 200), QColor(192, 192, 192), 2));

    EXPECT_FALSE(view.LoadPicture(dir.filePath("missing.jpg")));
    EXPECT_FALSE(view.IsLoaded());
    EXPECT_FALSE(view.HorzBarShown() || view.VertBarShown());
    shot = view.grab().toImage();
    EXPECT_TRUE(Near(shot.pixel(50, 25), QColor(192, 192, 192), 2));
}

// ---- dialog base ----

// (Escape: KeyboardAccessTest.)
TEST_F(ControlsTest, EnterClosesNoDialog) {
    // Neither Return nor Enter closes the dialog.
    CTDialog dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    EXPECT_TRUE(dialog.isVisible());
}

// The move event is built by hand so that it carries the held left button; a drag from (10, 10) to
// (60, 40) should move the window by (50, 30), and qWait gives the move time to happen.
TEST_F(ControlsTest, DraggingTheBackgroundMovesTheWindowOnlyWhenAllowed) {
    CTDialog dialog;
    dialog.resize(200, 100);
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto drag = [&] {
        const QPoint start = dialog.pos();
        QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), dialog.mapToGlobal(QPointF(60, 40)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(60, 40));
        QTest::qWait(20);
        return dialog.pos() - start;
    };
    // m_bDrag starts false, so the first drag must leave the window where it was.
    EXPECT_EQ(drag(), QPoint(0, 0));
    dialog.m_bDrag = true;
    EXPECT_EQ(drag(), QPoint(50, 30));
}

// A missing background keeps the fill; a 20×10 image is stretched, so both opposite corners of
// 400×300 show its colour.
TEST_F(ControlsTest, BackgroundImageIsStretchedAndAMissingOneKeepsTheFill) {
    host.SetBackgroundImage(dir.filePath("missing.jpg"));
    EXPECT_TRUE(Near(host.grab().toImage().pixel(200, 150), kHostColor));
    host.SetBackgroundImage(WriteImage(dir, "bk.png", {20, 10}, QColor(240, 30, 30)));
    const QImage shot = host.grab().toImage();
    EXPECT_TRUE(Near(shot.pixel(1, 1), QColor(240, 30, 30)));
    EXPECT_TRUE(Near(shot.pixel(398, 298), QColor(240, 30, 30)));
}

}  // namespace

namespace {

// Setting heights are cell heights: the font's ascent and descent fill them.
TEST(SkinFont, HeightIsTheCellHeight) {
    // Ascent plus descent must lie within two pixels below the requested height and never exceed
    // it; a weight of 700 maps to Bold.
    for (int height : {12, 15, 20, 28}) {
        const QFont font = CellHeightFont("Arial", height, 0);
        const QFontMetrics metrics(font);
        EXPECT_LE(metrics.ascent() + metrics.descent(), height);
        EXPECT_GE(metrics.ascent() + metrics.descent(), height - 2) << height;
    }
    EXPECT_EQ(CellHeightFont("Arial", 15, 700).weight(), QFont::Bold);
}

}  // namespace

// ---- grid ----

// Rows a refresh reuses hold exactly what new rows would: nothing of the texts, colours,
// pictures, data or ticks the previous page left in them.
TEST(GridRows, ReusedRowsAreLikeNewOnes) {
    // Both grids get the same columns, check column, cell look and one red picture, so any
    // difference comes from the reused rows alone.
    auto setUp = [](CGridCtrl& g) {
        g.SetColumns({"", "A", "B", "C"}, {20, 60, 60, 60});
        g.SetCheckColumn(0);
        g.SetCellLook(QFont("Sans", 9), QColor(1, 2, 3));
        QPixmap picture(8, 8);
        picture.fill(Qt::red);
        g.SetImageList({picture});
    };
    CGridCtrl reused, fresh;
    setUp(reused);
    setUp(fresh);
    for (int r = 0; r < 4; ++r) reused.InsertRow();
    for (int row = 1; row <= 4; ++row) {
        reused.SetCheck(row, true);
        for (int c = 0; c < 4; ++c) {
            reused.SetItemText(row, c, "old");
            reused.SetItemFgColour(row, c, Qt::green);
            reused.SetItemBkColour(row, c, Qt::blue);
            reused.SetItemFont(row, c, QFont("Serif", 20));
            reused.SetItemFormat(row, c, Qt::AlignLeft);
            reused.SetItemData(row, c, 7);
            reused.SetItemImage(row, c, 0);
        }
    }
    // The row counts shrink, grow past the four filled rows, empty the grid and grow again, each
    // time compared with rows freshly inserted.
    for (const int rows : {2, 5, 0, 3}) {
        reused.ResetRows(rows);
        fresh.DeleteNonFixedRows();
        for (int r = 0; r < rows; ++r) fresh.InsertRow();
        ASSERT_EQ(reused.GetRowCount(), rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 4; ++c) {
                // item() counts rows from 0 while the setters above count from 1, so row r here is
                // row r + 1 there.
                const QTableWidgetItem* a = reused.item(r, c);
                const QTableWidgetItem* b = fresh.item(r, c);
                ASSERT_TRUE(a && b);
                EXPECT_EQ(a->flags(), b->flags()) << rows << " rows, cell " << r << "," << c;
                // Roles 0 through Qt::UserRole + 1 cover the standard roles and the first two user
                // roles, where the cell data set above could be kept.
                for (int role = 0; role <= Qt::UserRole + 1; ++role)
                    EXPECT_EQ(a->data(role), b->data(role))
                        << rows << " rows, cell " << r << "," << c << " role " << role;
            }
        }
    }
}
