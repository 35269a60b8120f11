/*
 * Draws a skinned button from four state pixmaps with its caption laid over them, and tracks hover
 * itself. Entering or moving over the button starts hover and a 10 ms poll that ends it once the
 * global cursor position is outside the button; leaving or being disabled ends it too. Painting
 * picks a state (selected forces Pressed), draws that state's image, a dotted frame when focus
 * came by keyboard, then the caption placed by CaptionPosition in CaptionFont. A shown button with
 * nothing connected to its click signals leaves the Tab order, and a captionless button takes its
 * accessible name from its tip.
 */
#include "ui/controls/CTButtonPicture.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMetaMethod>
#include <QPainter>

#include "ui/controls/SkinFont.h"
#include "ui/controls/SkinImage.h"

CTButtonPicture::CTButtonPicture(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    // The poll ends hover when the cursor is outside the button even if no leave event arrives.
    m_hoverTimer.setInterval(10);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CTButtonPicture::CheckHover);
}

void CTButtonPicture::SetStateImages(const QString& normal, const QString& hover,
                                     const QString& pressed, const QString& disabled) {
    const QString paths[4] = {normal, hover, pressed, disabled};
    // Clearing all four first keeps images from an earlier call out of slots whose load now fails.
    for (QPixmap& image : m_images) image = QPixmap();
    for (int i = 0; i < 4; ++i) {
        const QPixmap image = LoadSkinPixmap(paths[i]);
        // Loading stops at the first failure: with a missing hover image, pressed and disabled
        // stay null too, and ImageRect then gives an empty rect so nothing is drawn for those
        // states.
        if (image.isNull()) break;
        m_images[i] = image;
    }
    update();
}

void CTButtonPicture::SetLook(const SkinTextLook& look) {
    m_faceName = look.face;
    m_fontWeight = look.weight;
    m_fontHeight = look.height;
    m_normalTextColor = look.text;
    m_activeTextColor = look.second;
    update();
}

void CTButtonPicture::SetAlignment(int alignment) {
    m_alignment = alignment;
    update();
}

void CTButtonPicture::SetOffset(int offset) {
    m_offset = offset;
    update();
}

void CTButtonPicture::SetSelected(bool selected) {
    m_bSelected = selected;
    update();
}

CTButtonPicture::State CTButtonPicture::CurrentState() const {
    // Disabled outranks pressed, and pressed outranks hover.
    if (!isEnabled()) return Disabled;
    if (isDown()) return Pressed;
    if (m_bHover) return Hover;
    return Normal;
}

// Centre, 100x30 button, 40x12 text: x = 30, y = 9. Right with offset 5: x = 100 - 5 - 40 - 2 =
// 53. Only left and right use the offset; top centre keeps y at 0, bottom-left keeps x at 0.
QPoint CTButtonPicture::CaptionPosition(int alignment, int offset, QSize button, QSize text) {
    const int W = button.width(), H = button.height();
    const int tw = text.width(), th = text.height();
    int x = 0, y = 0;
    switch (alignment) {
        case kAlignLeft:
            x = offset + 2;
            y = (H - th) / 2;
            break;
        case kAlignRight:
            x = W - offset - tw - 2;
            y = (H - th) / 2;
            break;
        case kAlignCenter:
            x = (W - tw) / 2;
            y = (H - th) / 2;
            break;
        case kAlignTopCenter:
            x = (W - tw) / 2;
            break;
        case kAlignBottomLeft:
            y = H - th;
            break;
        case kAlignBottomCenter:
            x = (W - tw) / 2;
            y = H - th;
            break;
        default:  // 1024 and unknown codes: top-left
            break;
    }
    // A caption wider or higher than the button is clamped to start at 0 rather than off the edge.
    return QPoint(x < 0 ? 0 : x, y < 0 ? 0 : y);
}

QFont CTButtonPicture::CaptionFont() const {
    // Selection forces weight 700 whatever the look's weight.
    return CellHeightFont(m_faceName, m_fontHeight, m_bSelected ? 700 : m_fontWeight);
}

QRect CTButtonPicture::ImageRect(State state) const {
    const QPixmap& image = m_images[state];
    if (image.isNull()) return QRect();
    // The logical size is used, so a high-density pixmap is compared with the widget at its
    // displayed size.
    const QSize size = image.deviceIndependentSize().toSize();
    // An image too large in either direction is scaled to fill the whole button.
    if (size.width() > width() || size.height() > height()) return rect();
    return QRect(QPoint(0, 0), size);
}

QSize CTButtonPicture::sizeHint() const {
    if (!m_images[Normal].isNull()) return m_images[Normal].deviceIndependentSize().toSize();
    return QSize(75, 23);
}

void CTButtonPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The selected mark wins over the state: the current navigation button stays pressed.
    const State state = m_bSelected ? Pressed : CurrentState();
    QColor textColor = m_normalTextColor;
    if (state == Hover || state == Pressed) textColor = m_activeTextColor;
    // Disabled is reached only when not selected, since selection maps to Pressed first.
    if (state == Disabled) textColor = m_disabledTextColor;
    const QRect imageRect = ImageRect(state);
    if (!imageRect.isNull()) painter.drawPixmap(imageRect, m_images[state]);

    // The window attribute is set when focus last moved by keyboard, so a mouse click gives no
    // frame.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // Reached by Tab: a dotted frame says where the keyboard is.
        painter.save();
        painter.setPen(QPen(textColor, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
        painter.restore();
    }
    const QString caption = text();
    if (caption.isEmpty()) return;
    const QFont font = CaptionFont();
    const QFontMetrics metrics(font);
    const QSize extent(metrics.horizontalAdvance(caption), metrics.height());
    const QPoint at = CaptionPosition(m_alignment, m_offset, size(), extent);
    painter.setFont(font);
    painter.setPen(textColor);
    // The caption is drawn into a rect exactly its measured extent, so it is neither wrapped nor
    // re-aligned.
    painter.drawText(QRect(at, extent), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
}

void CTButtonPicture::showEvent(QShowEvent* event) {
    // Used only as a picture (nothing listens to it): no stop for Tab, nothing to announce.
    if (focusPolicy() != Qt::NoFocus &&
        !isSignalConnected(QMetaMethod::fromSignal(&QAbstractButton::clicked)) &&
        !isSignalConnected(QMetaMethod::fromSignal(&QAbstractButton::pressed)) &&
        !isSignalConnected(QMetaMethod::fromSignal(&QAbstractButton::released)) &&
        !isSignalConnected(QMetaMethod::fromSignal(&QAbstractButton::toggled)))
        setFocusPolicy(Qt::NoFocus);
    QAbstractButton::showEvent(event);
}

bool CTButtonPicture::event(QEvent* event) {
    // A button that is only a picture is announced by its tip ("Close", "Min"), as a screen
    // reader would otherwise have nothing to say; a caption is announced by itself.
    if (event->type() == QEvent::ToolTipChange && text().isEmpty() &&
        (accessibleName().isEmpty() || accessibleName() == m_tipName)) {
        // Remembering the tip-derived name lets a later tip change replace it, while a name set
        // some other way is left alone.
        m_tipName = toolTip();
        setAccessibleName(m_tipName);
    }
    return QAbstractButton::event(event);
}

void CTButtonPicture::StartHover() {
    // Returning while already hovering keeps repeated mouse moves from restarting the timer and
    // repainting.
    if (!isEnabled() || m_bHover) return;
    m_bHover = true;
    update();
    m_hoverTimer.start();
}

void CTButtonPicture::EndHover() {
    m_hoverTimer.stop();
    if (!m_bHover) return;
    m_bHover = false;
    update();
}

void CTButtonPicture::CheckHover() {
    if (!m_bHover || !isEnabled()) {
        EndHover();
        return;
    }
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    if (!global.contains(QCursor::pos())) EndHover();
}

void CTButtonPicture::mouseMoveEvent(QMouseEvent* event) {
    StartHover();
    QAbstractButton::mouseMoveEvent(event);
}

void CTButtonPicture::enterEvent(QEnterEvent* event) {
    StartHover();
    QAbstractButton::enterEvent(event);
}

void CTButtonPicture::leaveEvent(QEvent* event) {
    EndHover();
    QAbstractButton::leaveEvent(event);
}

void CTButtonPicture::changeEvent(QEvent* event) {
    // Only disabling ends hover; enabling waits for the next enter or move.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) EndHover();
    QAbstractButton::changeEvent(event);
}
