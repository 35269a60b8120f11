/*
 * Turns a LinkMap into a MapScene of boxes and links, and paints that scene. LayoutLinkMap builds
 * one Block per cell, with the access point at (0, 0) and its linked devices placed by FanOut. It
 * adds one grid Block for the devices without a link. It then shifts the blocks into rows about as
 * wide as the view and renumbers each block's edge indices into the scene's single node array.
 * PaintMapScene draws in four passes (the others box, the links, the link labels, then the nodes),
 * so device boxes cover link ends; NodeAt and NodesOf search the same node array.
 */
#include "ui/pages/DeviceMapScene.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "app/Language.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"

namespace {

// Sizes in map coordinates: a device box is 150 by 48, and an access point box is 190 by 62, the
// only box that gets a third text line.
constexpr double kNodeW = 150;
constexpr double kNodeH = 48;
constexpr double kApW = 190;
constexpr double kApH = 62;
constexpr double kGap = 14;       // least room between two nodes
constexpr double kCellGap = 70;   // between cells
// The smallest vertical radius FanOut tries; the horizontal radius is always 1.7 times it.
constexpr double kFirstRing = 150;
constexpr int kFanMax = 5;  // up to this many linked devices hang below their access point

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Channel 0 reads as the translated "Auto"; the band text in brackets comes from BandText.
QString ChannelText(int channel, RadioBand band) {
    const QString ch = channel == 0 ? TrText("Auto") : QString::number(channel);
    return TrText("ch") + " " + ch + " (" + QString::fromLatin1(BandText(band)) + ")";
}

// A box at the origin, titled by the name or by the MAC when the name is empty. Callers move it
// into place and set flagged.
MapNode DeviceNode(const MapDevice& d) {
    MapNode n;
    n.mac = Q(d.mac);
    n.ip = Q(d.ip);
    n.title = d.name.empty() ? Q(d.mac) : Q(d.name);
    n.line2 = Q(d.ip) + "  " + TrText(GetWorkModeText(d.work_mode).c_str());
    n.ap_type = d.ap_type;
    n.online = d.online;
    n.rect = QRectF(0, 0, kNodeW, kNodeH);
    return n;
}

// Two nodes centred at a and b keep their distance.
bool Apart(QPointF a, QPointF b) {
    // Two boxes overlap only when they overlap on both axes, so being far enough apart on either
    // axis is enough. For example, centres 164 apart horizontally (150 + 14) never collide.
    return std::abs(a.x() - b.x()) >= kNodeW + kGap || std::abs(a.y() - b.y()) >= kNodeH + kGap;
}

// Centres of n linked devices around an access point centred at (0, 0): a fan below it for a
// few, an ellipse around it for more, as large as it must be for the nodes to stay apart.
std::vector<QPointF> FanOut(int n) {
    std::vector<QPointF> at(n);
    if (n == 0) return at;
    const bool fan = n <= kFanMax;
    // The radius grows by 12 per round, and the function returns the first placement where
    // neighbours and the access point are all clear.
    for (double r = kFirstRing;; r += 12) {
        for (int i = 0; i < n; ++i) {
            double angle;
            if (fan) {
                // Fan nodes are spaced M_PI/5.5 apart, centred on straight down (π/2, with y
                // growing downward). For example, n = 3 gives offsets -1, 0, 1 and angles π/2 -
                // π/5.5, π/2, π/2 + π/5.5.
                angle = n == 1 ? M_PI / 2 : M_PI / 2 + (i - (n - 1) / 2.0) * (M_PI / 5.5);
            } else {
                angle = M_PI / 2 + 2 * M_PI * i / n;  // the first one straight below
            }
            // x is stretched by 1.7, so the ring is wider than tall. At r = 150 the node at π/2
            // sits at (0, 150), and one at angle 0 would sit at (255, 0).
            at[i] = QPointF(std::cos(angle) * r * 1.7, std::sin(angle) * r);
        }
        // Only consecutive nodes are compared, plus the last with the first to close the ring; a
        // single node is checked only against the access point.
        bool apart = n == 1 || Apart(at[0], at[n - 1]);
        for (int i = 1; i < n && apart; ++i) apart = Apart(at[i - 1], at[i]);
        // The access point itself must stay clear too (it is taller).
        for (int i = 0; i < n && apart; ++i)
            apart = std::abs(at[i].x()) >= (kNodeW + kApW) / 2 + kGap ||
                    std::abs(at[i].y()) >= (kNodeH + kApH) / 2 + kGap;
        if (apart) return at;
    }
}

// Where a link's label goes: on the link, just outside the linked device's box, where links
// are as far apart as the devices are, so neighbouring labels keep clear of each other.
QPointF LabelCentre(const QRectF& device, QPointF ap, QSizeF label) {
    const QPointF c = device.center();
    QPointF dir = ap - c;
    const double length = std::hypot(dir.x(), dir.y());
    // A device centred less than 1 unit from the access point gives no direction, so the label
    // sits on the device's centre.
    if (length < 1) return c;
    dir /= length;
    // The distance from the centre to the box's edge along the link, then half the label's
    // extent along it.
    const double tx = dir.x() != 0 ? device.width() / 2 / std::abs(dir.x()) : 1e9;
    const double ty = dir.y() != 0 ? device.height() / 2 / std::abs(dir.y()) : 1e9;
    const double tl = std::min(dir.x() != 0 ? label.width() / 2 / std::abs(dir.x()) : 1e9,
                               dir.y() != 0 ? label.height() / 2 / std::abs(dir.y()) : 1e9);
    // Adds 3 units of clearance. For example, a link straight up from a 150×48 box gives ty = 24
    // and tx = 1e9, and a 16-high label gives tl = 8, so the label is centred 24 + 8 + 3 = 35
    // above the box's centre.
    return c + dir * (std::min(tx, ty) + tl + 3);
}

struct Block {  // one cell or the box of devices without a link, laid out around (0, 0)
    std::vector<MapNode> nodes;
    std::vector<MapEdge> edges;
    // The union of the block's node rects, widened by a margin for the others grid; rows are
    // packed by this box.
    QRectF box;
    // Marks the grid of unlinked devices; its box becomes MapScene::others.
    bool others = false;
};

// Edges hold node indices, not positions, so moving the nodes and the box is enough.
void Shift(Block& b, QPointF by) {
    for (MapNode& n : b.nodes) n.rect.translate(by);
    b.box.translate(by);
}

}  // namespace

// The font takes the grid font's face (Arial when none is set) at a fixed 12 pixels, whatever size
// the grid font has.
MapLook MapLookFromSettings() {
    const AppSettings& s = theApp.m_settings;
    MapLook look;
    look.background = ToQColor(s.ChildBkColor);
    look.online = ToQColor(s.TextOnlineColor);
    look.offline = ToQColor(s.TextUnlineColor);
    look.finding = ToQColor(s.ExpertTextColor);
    look.selected = ToQColor(s.GridTitleTextColor);
    look.frame = ToQColor(s.LineColor);
    look.text = ToQColor(s.GridTextColor);
    look.font = QFont(s.GridFont.face_name.empty() ? QStringLiteral("Arial")
                                                   : Q(s.GridFont.face_name));
    look.font.setPixelSize(12);
    return look;
}

int MapScene::NodeAt(QPointF point) const {
    // The last drawn is on top.
    for (int i = int(nodes.size()) - 1; i >= 0; --i)
        if (nodes[i].rect.contains(point)) return i;
    return -1;
}

std::vector<int> MapScene::NodesOf(const QString& mac) const {
    std::vector<int> out;
    // An empty MAC matches nothing, so an unseen access point, whose mac stays empty, is never
    // returned.
    if (mac.isEmpty()) return out;
    for (int i = 0; i < int(nodes.size()); ++i)
        if (nodes[i].mac == mac) out.push_back(i);
    return out;
}

MapScene LayoutLinkMap(const LinkMap& map, double aspect) {
    // Devices some finding is about, to mark them.
    std::vector<std::string> flagged;
    // Only the others grid uses this list; cell nodes take flagged from their own findings.
    for (const Finding& f : map.findings) flagged.insert(flagged.end(), f.macs.begin(), f.macs.end());
    auto isFlagged = [&](const std::string& mac) {
        return std::find(flagged.begin(), flagged.end(), mac) != flagged.end();
    };

    std::vector<Block> blocks;
    for (const MapCell& cell : map.cells) {
        Block b;
        MapNode ap;
        // A seen access point shows its SSID and channel. An unseen one shows the bridge MAC and
        // SSID and keeps an empty mac, so it can never match a selection.
        if (cell.seen) {
            ap = DeviceNode(cell.ap);
            ap.line3 = Q(cell.ap.ssid) + "  " + ChannelText(cell.ap.channel, cell.ap.band);
            ap.flagged = !cell.findings.empty();
        } else {
            ap.seen = false;
            ap.title = TrText("Access point not seen");
            ap.line2 = Q(cell.bridge_mac);
            ap.line3 = Q(cell.ssid);
        }
        // The access point is node 0 of its block, centred at (0, 0), the origin FanOut places
        // stations around.
        ap.access_point = true;
        ap.rect = QRectF(-kApW / 2, -kApH / 2, kApW, kApH);
        b.nodes.push_back(ap);
        // FanOut returns one centre per station, indexed like cell.stations.
        const std::vector<QPointF> at = FanOut(int(cell.stations.size()));
        for (size_t i = 0; i < cell.stations.size(); ++i) {
            const MapLink& l = cell.stations[i];
            MapNode n = DeviceNode(l.station);
            n.rect.moveCenter(at[i]);
            n.flagged = !l.findings.empty();
            b.nodes.push_back(n);
            MapEdge e;
            // These indices are block-local; packing adds the count of nodes from earlier blocks.
            e.from = 0;
            e.to = int(b.nodes.size()) - 1;
            // The band is on the access point's box; a link to an unseen one names it.
            e.label = Q(l.ssid) + "  " +
                      (cell.seen ? TrText("ch") + " " +
                                       (l.channel ? QString::number(l.channel) : TrText("Auto"))
                                 : ChannelText(l.channel, l.band));
            // A link to an unseen access point counts as online whenever its station is.
            e.online = l.station.online && (!cell.seen || cell.ap.online);
            e.flagged = !l.findings.empty();
            e.unseen = !cell.seen;
            b.edges.push_back(e);
        }
        // The box starts as a null QRectF, and uniting with a null rect yields the other rect, so
        // box becomes exactly the union of the node rects.
        for (const MapNode& n : b.nodes) b.box |= n.rect;
        blocks.push_back(std::move(b));
    }
    if (!map.others.empty()) {
        // A grid about as wide as tall, under a title.
        Block b;
        b.others = true;
        const int n = int(map.others.size());
        // Ten devices give ceil(sqrt(15)) = 4 columns in 3 rows, with cells 164 apart across and
        // 62 down.
        const int columns = std::max(1, int(std::ceil(std::sqrt(n * 1.5))));
        for (int i = 0; i < n; ++i) {
            MapNode node = DeviceNode(map.others[i]);
            node.flagged = isFlagged(map.others[i].mac);
            node.rect.moveTopLeft(QPointF(kGap + (i % columns) * (kNodeW + kGap),
                                          30 + (i / columns) * (kNodeH + kGap)));
            b.nodes.push_back(node);
        }
        for (const MapNode& node : b.nodes) b.box |= node.rect;
        // Node rects start kGap in and 30 down, so this margin puts the box's top-left at (0, 0)
        // and leaves a 30-high strip for the title.
        b.box.adjust(-kGap, -30, kGap, kGap);
        blocks.push_back(std::move(b));
    }

    // Rows of blocks, the whole about as wide as the view it is shown in.
    double area = 0, widest = 0;
    for (const Block& b : blocks) {
        // Each block counts with kCellGap added to both its width and height, so area estimates
        // the packed map including gaps.
        area += (b.box.width() + kCellGap) * (b.box.height() + kCellGap);
        widest = std::max(widest, b.box.width());
    }
    // For area A and row width w the map is about A/w tall, so w = sqrt(A·aspect) makes it aspect
    // times as wide as tall. For example, A = 400000 and aspect 2 give about 894. Aspect is
    // clamped to 0.5..4, and a row is never narrower than the widest block.
    const double rowWidth = std::max(widest, std::sqrt(area * std::clamp(aspect, 0.5, 4.0)));
    MapScene scene;
    double x = 0, y = 0, rowHeight = 0;
    for (Block& b : blocks) {
        // A new row starts only when the current row already holds a block (x > 0), so a block
        // wider than rowWidth still gets placed.
        if (x > 0 && x + b.box.width() > rowWidth) {
            x = 0;
            y += rowHeight + kCellGap;
            rowHeight = 0;
        }
        // Moves the block's top-left to (x, y), whatever its origin-centred layout was.
        Shift(b, QPointF(x, y) - b.box.topLeft());
        x += b.box.width() + kCellGap;
        rowHeight = std::max(rowHeight, b.box.height());
        // base is taken before this block's nodes are appended, so it equals the number of nodes
        // from earlier blocks.
        const int base = int(scene.nodes.size());
        for (MapEdge e : b.edges) {
            e.from += base;
            e.to += base;
            scene.edges.push_back(e);
        }
        scene.nodes.insert(scene.nodes.end(), b.nodes.begin(), b.nodes.end());
        if (b.others) {
            scene.others = b.box;
            scene.othersTitle = TrText("No wireless link");
        }
        scene.bounds |= b.box;
    }
    return scene;
}

void PaintMapScene(QPainter& p, const MapScene& scene, const MapLook& look, const QRectF& visible,
                   const QString& selected, bool texts) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont font = look.font;
    QFont bold = font;
    bold.setBold(true);
    QFont small = font;
    // Labels and the second and third lines use a font one pixel smaller, never below 8 (12 gives
    // 11).
    small.setPixelSize(std::max(8, font.pixelSize() - 1));

    // others stays a null rect when there are no unlinked devices, so no box is drawn then.
    if (!scene.others.isNull() && scene.others.intersects(visible)) {
        p.setPen(QPen(look.frame, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(scene.others, 6, 6);
        if (texts) {
            p.setFont(bold);
            p.setPen(look.text);
            p.drawText(scene.others.adjusted(kGap, 6, -kGap, 0), Qt::AlignLeft | Qt::AlignTop,
                       scene.othersTitle);
        }
    }

    // Links under the devices.
    for (const MapEdge& e : scene.edges) {
        const QPointF a = scene.nodes[e.from].rect.center();
        const QPointF b = scene.nodes[e.to].rect.center();
        // The link's bounding box is widened by 1 because a horizontal or vertical link has a
        // zero-width or zero-height box.
        if (!visible.intersects(QRectF(a, b).normalized().adjusted(-1, -1, 1, 1))) continue;
        // A finding outranks the online state; flagged links are thicker and dashed, and links to
        // unseen access points are dashed.
        const QColor c = e.flagged ? look.finding : e.online ? look.online : look.offline;
        QPen pen(c, e.flagged ? 2.5 : 1.5);
        if (e.unseen || e.flagged) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawLine(a, b);
    }
    if (texts) {
        p.setFont(small);
        const QFontMetricsF fm(small);
        for (const MapEdge& e : scene.edges) {
            // Labels are elided to a device box's width and placed at the linked device's end
            // (e.to), pointing toward the access point's centre.
            const QString text = fm.elidedText(e.label, Qt::ElideRight, kNodeW);
            QRectF r(0, 0, fm.horizontalAdvance(text) + 6, fm.height() + 2);
            r.moveCenter(LabelCentre(scene.nodes[e.to].rect, scene.nodes[e.from].rect.center(),
                                     r.size()));
            if (!visible.intersects(r)) continue;
            p.setPen(Qt::NoPen);
            // The background fill hides the link line under the label.
            p.setBrush(look.background);
            p.drawRoundedRect(r, 3, 3);
            p.setPen(e.flagged ? look.finding : look.text);
            p.drawText(r, Qt::AlignCenter, text);
        }
    }

    for (const MapNode& n : scene.nodes) {
        if (!visible.intersects(n.rect)) continue;
        // An empty selection marks nothing, and nodes with an empty mac are never marked.
        const bool isSelected = !selected.isEmpty() && n.mac == selected;
        const QColor state = n.seen ? (n.online ? look.online : look.offline) : look.offline;
        QPen pen(state, n.access_point ? 2.5 : 1.5);
        if (!n.seen) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(look.background);
        p.drawRoundedRect(n.rect, 6, 6);
        if (isSelected) {
            p.setPen(QPen(look.selected, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(n.rect.adjusted(-3, -3, 3, 3), 8, 8);
        }
        if (n.flagged) {
            // An 18-pixel circle centred on the box's top-right corner.
            const QRectF badge(n.rect.right() - 9, n.rect.top() - 9, 18, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(look.finding);
            p.drawEllipse(badge);
            if (texts) {
                p.setPen(look.background);
                p.setFont(bold);
                p.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
            }
        }
        // When texts is false, the boxes, selection ring and badge are still drawn.
        if (!texts) continue;
        const QRectF inner = n.rect.adjusted(8, 4, -8, -4);
        // For example, a 62-high access point box gives inner 54 and three lines of 18, and a
        // 48-high device box gives inner 40 and two lines of 20.
        const double line = inner.height() / (n.line3.isEmpty() ? 2 : 3);
        p.setFont(bold);
        // The title colour shows the online state of seen nodes; an unseen access point uses the
        // plain text colour.
        p.setPen(n.seen ? state : look.text);
        const QFontMetricsF fb(bold), fs(small);
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   fb.elidedText(n.title, Qt::ElideRight, inner.width()));
        p.setFont(small);
        p.setPen(look.text);
        p.drawText(QRectF(inner.left(), inner.top() + line, inner.width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   fs.elidedText(n.line2, Qt::ElideRight, inner.width()));
        if (!n.line3.isEmpty())
            p.drawText(QRectF(inner.left(), inner.top() + 2 * line, inner.width(), line),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       fs.elidedText(n.line3, Qt::ElideRight, inner.width()));
    }
}
