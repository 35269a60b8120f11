/*
 * Holds the scene, a zoom and the map point at the view's centre. ToMap and ToView are inverses:
 * view = (map - centre) * zoom + half the widget size. paintEvent applies the same transform to
 * the painter and passes the visible map rectangle, so PaintMapScene draws texts only at or above
 * kTextZoom. A press records the start point. A move beyond kDragStart turns it into a pan. A
 * release without a pan is a click that selects the node under it or clears the selection.
 */
#include "ui/pages/CDeviceMapView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace {
// Measured as a Manhattan distance in view pixels.
constexpr int kDragStart = 4;     // pixels a press must move to become a pan
constexpr double kWheelStep = 1.15;
// Map units added around the bounds when fitting.
constexpr double kFitMargin = 20;
}  // namespace

CDeviceMapView::CDeviceMapView(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events arrive only while a button is held, which is all the pan
    // needs.
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rectangle itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_look = MapLookFromSettings();
}

void CDeviceMapView::SetScene(MapScene scene) {
    m_scene = std::move(scene);
    // The selection is kept only if the new scene still has a node with that MAC. Otherwise it is
    // cleared and listeners are told.
    if (!m_selected.isEmpty() && m_scene.NodesOf(m_selected).empty()) {
        m_selected.clear();
        emit SelectionChanged(m_selected);
    }
    update();
}

QPointF CDeviceMapView::ToMap(QPointF view) const {
    // Example: in a 400 by 200 view with centre (100,50) and zoom 2, view point (300,100) maps to
    // (100,50) + (100,0)/2 = (150,50).
    return m_centre + (view - QPointF(width() / 2.0, height() / 2.0)) / m_zoom;
}

QPointF CDeviceMapView::ToView(QPointF map) const {
    return (map - m_centre) * m_zoom + QPointF(width() / 2.0, height() / 2.0);
}

void CDeviceMapView::SetView(double zoom, QPointF centre) {
    // The zoom is clamped to between kMinZoom and kMaxZoom.
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    m_centre = centre;
    update();
}

void CDeviceMapView::ZoomBy(double factor, QPointF anchor) {
    // The map point under the anchor is taken before the zoom changes, so the centre can be solved
    // for it afterwards.
    const QPointF before = ToMap(anchor);
    m_zoom = std::clamp(m_zoom * factor, kMinZoom, kMaxZoom);
    // Keep `before` under the anchor.
    m_centre = before - (anchor - QPointF(width() / 2.0, height() / 2.0)) / m_zoom;
    update();
}

void CDeviceMapView::FitAll() {
    // Empty bounds, or a view with no size, fall back to zoom 1 on the bounds' centre.
    const QRectF b = m_scene.bounds.adjusted(-kFitMargin, -kFitMargin, kFitMargin, kFitMargin);
    if (b.isEmpty() || width() <= 0 || height() <= 0) {
        SetView(1.0, b.center());
        return;
    }
    // Example: a 600 by 300 view and bounds of 1200 by 300 (1240 by 340 with margins) give min(1,
    // 0.484, 0.882) = 0.484.
    SetView(std::min({1.0, width() / b.width(), height() / b.height()}), b.center());
}

void CDeviceMapView::CentreOn(const QString& mac) {
    const std::vector<int> nodes = m_scene.NodesOf(mac);
    if (nodes.empty()) return;
    // A device with several nodes is centred on its first one.
    m_centre = m_scene.nodes[nodes.front()].rect.center();
    update();
}

void CDeviceMapView::Select(const QString& mac) {
    // An unchanged selection neither repaints nor emits.
    if (mac == m_selected) return;
    m_selected = mac;
    update();
    emit SelectionChanged(m_selected);
}

void CDeviceMapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_look.background);
    // Same transform as ToView: move to the widget centre, scale, then shift the centre map point
    // there.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(m_zoom, m_zoom);
    p.translate(-m_centre);
    // The widget corners mapped to map coordinates give the rectangle PaintMapScene is told is
    // visible.
    const QRectF visible(ToMap(QPointF(0, 0)), ToMap(QPointF(width(), height())));
    PaintMapScene(p, m_scene, m_look, visible, m_selected, m_zoom >= kTextZoom);
    // The frame is drawn after the reset, in widget pixels, so it stays one pixel wide at any
    // zoom.
    p.resetTransform();
    p.setPen(m_look.frame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CDeviceMapView::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units. One notch up zooms by 1.15, one down by 1/1.15, and fine-grained
    // devices give fractional powers.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) ZoomBy(std::pow(kWheelStep, steps), event->position());
    event->accept();
}

void CDeviceMapView::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a pan or a click.
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->position();
    m_pressCentre = m_centre;
}

void CDeviceMapView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    const QPointF moved = event->position() - m_pressAt;
    // Small jitter below the threshold is not a pan. Once panning, every move counts.
    if (!m_dragging && moved.manhattanLength() < kDragStart) return;
    m_dragging = true;
    // The offset is measured from the press, not the previous move, so the map follows the pointer
    // without accumulating error.
    m_centre = m_pressCentre - moved / m_zoom;
    update();
}

void CDeviceMapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    // A drag ends without changing the selection.
    if (m_dragging) return;
    // A click: the device under it, or nothing on empty ground.
    const int node = m_scene.NodeAt(ToMap(event->position()));
    // Empty ground (node -1) clears the selection.
    Select(node < 0 ? QString() : m_scene.nodes[node].mac);
}

void CDeviceMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int node = m_scene.NodeAt(ToMap(event->position()));
    if (node < 0) return;
    // Selecting first means the node being opened is shown as selected.
    Select(m_scene.nodes[node].mac);
    emit NodeActivated(node);
}

void CDeviceMapView::contextMenuEvent(QContextMenuEvent* event) {
    const int node = m_scene.NodeAt(ToMap(event->pos()));
    if (node < 0) return;
    // The node is selected before its menu opens, so the menu visibly belongs to it.
    Select(m_scene.nodes[node].mac);
    emit NodeMenu(node, event->globalPos());
}
