#include "ui/controls/CTDialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "ui/controls/KeyboardAccess.h"
#include "ui/controls/SkinImage.h"

CTDialog::CTDialog(QWidget* parent, bool childWindow) : QDialog(parent) {
    if (childWindow) setWindowFlags(Qt::Widget);
}

void CTDialog::SetBackgroundImage(const QString& path) {
    if (path.isEmpty()) return;
    const QPixmap image = LoadSkinPixmap(path);
    if (!image.isNull()) m_bkImage = image;
    update();
}

void CTDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_bkImage.isNull()) {
        painter.drawPixmap(rect(), m_bkImage);
    } else if (m_bFill) {
        painter.fillRect(rect(), m_fillColor);
    }
}

void CTDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Not a dialog key here: Enter belongs to the control that has the focus.
            event->ignore();
            return;
        case Qt::Key_Escape:
            if (isWindow() && m_bEscapeCloses && event->modifiers() == Qt::NoModifier) {
                reject();
                return;
            }
            event->ignore();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CTDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window's parts are shown just before the window itself, which then orders them all
    // once; a part shown later (a page switch, a wizard step) orders its window again.
    static const char* const kOrdered = "merrowinFocusOrdered";
    QWidget* top = window();
    if (top != this && qobject_cast<CTDialog*>(top) && !top->property(kOrdered).toBool()) return;
    NameControlsFromLabels(top);
    OrderFocusByPosition(top);
    top->setProperty(kOrdered, true);
}

void CTDialog::mousePressEvent(QMouseEvent* event) {
    if (m_bDrag && event->button() == Qt::LeftButton) {
        QWidget* top = window();
        QWindow* handle = top->windowHandle();
        // The window manager moves the window when it can; without one, follow the mouse.
        if (!(handle && handle->startSystemMove())) {
            m_manualDrag = true;
            m_dragOffset = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
        }
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CTDialog::mouseMoveEvent(QMouseEvent* event) {
    if (m_manualDrag && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CTDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (m_manualDrag && event->button() == Qt::LeftButton) {
        m_manualDrag = false;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}
