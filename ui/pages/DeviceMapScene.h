#pragma once
// Where the Device map draws what: every access point with the devices linked to it fanned
// out around it, the cells packed in rows, the devices without a link in a box of their own,
// and how it all is painted (on the screen, into a PNG and into an SVG alike).

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

#include "actions/LinkMap.h"

class QPainter;

struct MapNode {
    QRectF rect;              // in map coordinates
    QString mac;              // empty for an access point that is not seen
    QString title, line2, line3;
    int ap_type = 0;
    QString ip;
    bool access_point = false;
    bool seen = true;  // false: "Access point not seen"
    bool online = true;
    bool flagged = false;  // a finding is about it
};

struct MapEdge {
    int from = 0, to = 0;  // node indices: the access point, the linked device
    QString label;         // "SSID  ch 36"
    bool online = true;    // both ends online
    bool flagged = false;
    bool unseen = false;  // to an access point that is not seen
};

struct MapScene {
    std::vector<MapNode> nodes;
    std::vector<MapEdge> edges;
    QRectF others;  // the box of the devices without a link (empty when none)
    QString othersTitle;
    QRectF bounds;

    // The index of the node at `point` (map coordinates), or -1.
    int NodeAt(QPointF point) const;
    // The indices of the nodes of a device (a device that is both linked and an access point
    // shows twice).
    std::vector<int> NodesOf(const QString& mac) const;
};

// The colours and fonts the map is drawn with (from the skin's settings).
struct MapLook {
    QColor background, online, offline, finding, selected, frame, text;
    QFont font;
};
MapLook MapLookFromSettings();

// Lays out `map` for a view `aspect` times as wide as tall; texts through the language.
MapScene LayoutLinkMap(const LinkMap& map, double aspect = 2.0);

// Paints the scene in map coordinates (the painter's transform maps them to the target);
// only what meets `visible` is drawn, and texts only when `texts` (a map zoomed far out shows
// its shape alone). `selected`: the MAC of the selected device.
void PaintMapScene(QPainter& p, const MapScene& scene, const MapLook& look, const QRectF& visible,
                   const QString& selected, bool texts = true);
