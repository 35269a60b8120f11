#pragma once
// The Device map's drawing area: the laid-out map under a zoom and a pan. The wheel zooms
// around the mouse, a drag pans, a click selects a device, a double click or the context menu
// asks the page to open it.

#include <QPointF>
#include <QWidget>

#include "ui/pages/DeviceMapScene.h"

class CDeviceMapView : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kMinZoom = 0.02;
    static constexpr double kMaxZoom = 4.0;
    // Below this zoom the map shows its shape without texts.
    static constexpr double kTextZoom = 0.3;

    explicit CDeviceMapView(QWidget* parent);

    // A new scene; the zoom, the map point at the centre and the selection stay.
    void SetScene(MapScene scene);
    const MapScene& Scene() const { return m_scene; }
    void SetLook(const MapLook& look) { m_look = look; }

    double Zoom() const { return m_zoom; }
    // The map point shown at the centre of the view.
    QPointF Centre() const { return m_centre; }
    // Zooms by `factor` keeping the map point under `anchor` (view coordinates) in place.
    void ZoomBy(double factor, QPointF anchor);
    void ZoomBy(double factor) { ZoomBy(factor, QPointF(width() / 2.0, height() / 2.0)); }
    void SetView(double zoom, QPointF centre);
    // The whole map in view (never larger than its own size).
    void FitAll();
    // Centres the view on a device's node.
    void CentreOn(const QString& mac);

    const QString& Selected() const { return m_selected; }
    void Select(const QString& mac);

    // View <-> map coordinates.
    QPointF ToMap(QPointF view) const;
    QPointF ToView(QPointF map) const;

  signals:
    void SelectionChanged(const QString& mac);
    void NodeActivated(int node);           // double click
    void NodeMenu(int node, QPoint global);  // context menu

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    MapScene m_scene;
    MapLook m_look;
    double m_zoom = 1.0;
    QPointF m_centre;
    QString m_selected;
    QPointF m_pressAt;
    QPointF m_pressCentre;
    bool m_pressed = false;
    bool m_dragging = false;
};
