/*
 * Builds the Device map page: the button row, a CDeviceMapView, a findings list and a summary
 * line. RefreshPage reads the store's link list into a LinkMap, lays it out to the view's aspect
 * ratio and hands the scene to the view, which keeps its zoom, pan and selection. It then rewrites
 * the summary and findings. Double clicks and context-menu entries arrive as node indexes of the
 * view's current scene, and each handler checks the index again. Both exports repaint the scene
 * bounds plus a margin through PaintMapScene and write through QSaveFile, so a failed save leaves
 * any earlier file as it was.
 */
#include "ui/pages/CDeviceMapDlg.h"

#include <QFileDialog>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTimer>
#include <cmath>

#include "app/Language.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/SkinLooks.h"
#include "ui/pages/CDeviceMapView.h"
#include "ui/pages/CManagementDlg.h"
#include "ui/pages/PageIds.h"

namespace {

// Map units added on every side of the scene bounds in both exports.
constexpr double kExportMargin = 24;
// A PNG of a very large map is scaled down to about this many pixels.
constexpr double kMaxExportPixels = 16e6;
// Delay before rereading the store after the configuration dialog returns.
constexpr int kRefreshAfterDialogMs = 2000;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The Management page of the program's container, which owns the configuration dialog.
void OpenWithManagementPage(const select_ap_entry& device) {
    // With no container, or a container of another type, the cast yields null and nothing opens.
    auto* container = qobject_cast<CChildDlg*>(theApp.m_hChildWnd.data());
    auto* page =
        container ? qobject_cast<CManagementDlg*>(container->Page(IDD_MANAGEMENT_PAGE)) : nullptr;
    if (page) page->OpenConfigDialog(device);
}

// Writes a file whole or not at all, readable by its owner only.
template <class Write>
bool SaveFile(const QString& path, Write write) {
    // QSaveFile writes to a temporary file, and commit replaces the target. If open, write or
    // commit fails, false is returned and the target is not replaced.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !write(file) || !file.commit()) return false;
    // Applied after commit, so the restriction is set on the final file.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

}  // namespace

CDeviceMapDlg::CDeviceMapDlg(QWidget* parent, PageServices services)
    : CPageDlg(parent, IDD_DEVICE_MAP_PAGE),
      m_services(std::move(services)),
      m_openConfig(OpenWithManagementPage) {
    const AppSettings& s = theApp.m_settings;
    const SkinPaths& skin = theApp.m_skin;
    // Same dialog-unit size as the list pages, widened by kPageExtraWidth.
    resize(DuSize(615, 370) + QSize(kPageExtraWidth, 0));
    m_bFill = true;
    m_fillColor = ToQColor(s.ChildBkColor);

    // The order must match ButtonIndex, because m_buttons is indexed by it.
    static const char* const kCaptions[BUTTON_COUNT] = {"Zoom in", "Zoom out", "Fit", "Save PNG",
                                                        "Save SVG"};
    for (int i = 0; i < BUTTON_COUNT; ++i) {
        auto* b = new CTButtonPicture(this);
        // Buttons are 60 dialog units wide and start 66 apart, so the five occupy x from 8 to 332.
        b->setGeometry(DuRect(8 + i * 66, 8, 60, 18));
        b->SetStateImages(Q(skin.search[0]), Q(skin.search[1]), Q(skin.search[2]),
                          Q(skin.search[3]));
        b->setText(TrText(kCaptions[i]));
        b->SetLook(ButtonLook(s));
        m_buttons[i] = b;
    }
    m_pRefresh = new CTButtonPicture(this);
    // Placed at the right edge and shifted by the extra width, like the list pages' search box.
    m_pRefresh->setGeometry(DuRect(593, 10, 14, 14).translated(kPageExtraWidth, 0));
    m_pRefresh->SetStateImages(Q(skin.update[0]), Q(skin.update[1]), Q(skin.update[2]),
                               Q(skin.update[3]));
    m_pRefresh->setToolTip(TrText("Refresh"));

    m_pView = new CDeviceMapView(this);
    m_pView->setGeometry(DuRect(8, 32, 599, 252).adjusted(0, 0, kPageExtraWidth, 0));
    // A screen reader announces the map and the findings by these names.
    m_pView->setAccessibleName(TrText("Device map"));
    m_pFindings = new QListWidget(this);
    m_pFindings->setGeometry(DuRect(8, 288, 599, 50).adjusted(0, 0, kPageExtraWidth, 0));
    m_pFindings->setAccessibleName(TrText("Findings"));
    m_pFindings->setWordWrap(true);
    m_pFindings->setTextElideMode(Qt::ElideRight);
    MarkAsDataControl(m_pFindings);
    m_pSummary = new CTStatic(this);
    m_pSummary->setGeometry(DuRect(8, 344, 599, 12).adjusted(0, 0, kPageExtraWidth, 0));

    // The factors 1.25 and 1/1.25 cancel, so zooming in and then out returns to the same zoom
    // unless a clamp intervened. Both zoom about the view's centre.
    connect(m_buttons[ZOOM_IN], &QAbstractButton::clicked, this, [this] { m_pView->ZoomBy(1.25); });
    connect(m_buttons[ZOOM_OUT], &QAbstractButton::clicked, this,
            [this] { m_pView->ZoomBy(1 / 1.25); });
    connect(m_buttons[FIT], &QAbstractButton::clicked, this, [this] { m_pView->FitAll(); });
    connect(m_buttons[SAVE_PNG], &QAbstractButton::clicked, this, [this] { OnSave(false); });
    connect(m_buttons[SAVE_SVG], &QAbstractButton::clicked, this, [this] { OnSave(true); });
    connect(m_pRefresh, &QAbstractButton::clicked, this, [this] { RefreshPage(); });
    connect(m_pView, &CDeviceMapView::NodeActivated, this, &CDeviceMapDlg::OpenNode);
    connect(m_pView, &CDeviceMapView::NodeMenu, this, [this](int node, QPoint at) {
        // BuildNodeMenu returns null for a node without a MAC, so nothing shows there. The menu is
        // deleted once exec returns.
        if (QMenu* menu = BuildNodeMenu(node)) {
            menu->exec(at);
            delete menu;
        }
    });
    connect(m_pFindings, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The placeholder items carry no data, so clicking them gives an empty MAC, and Select
        // then clears the selection.
        const QString mac = item->data(Qt::UserRole).toString();
        m_pView->Select(mac);
        m_pView->CentreOn(mac);
    });

    TranslateDialog(this);
    m_pSummary->SetStaticLook(StaticLook(s));
    m_pSummary->SetTextColor(ToQColor(s.StaticTextNumberColor));
}

void CDeviceMapDlg::RefreshPage() {
    std::vector<ap_info_stu> list;
    if (m_services.store) m_services.store->GetApLinkList(list);
    // The map is rebuilt from scratch on every refresh. Nothing is carried over from the previous
    // LinkMap.
    m_map = BuildLinkMap(list);
    // The layout gets the view's width-to-height ratio. For example, 800 by 400 gives 2.0. A zero
    // height also gives 2.0, which avoids a division by zero before the view is shown.
    m_pView->SetScene(LayoutLinkMap(
        m_map, m_pView->height() > 0 ? double(m_pView->width()) / m_pView->height() : 2.0));
    // Only the first map that has devices is fitted. Later refreshes keep the user's zoom and pan,
    // because SetScene keeps them.
    if (!m_fitted && m_map.device_count > 0) {
        m_pView->FitAll();
        m_fitted = true;
    }
    ShowFindings();
}

void CDeviceMapDlg::ShowFindings() {
    // Each cell counts once as seen or unseen. Stations are summed over all cells, whether seen or
    // not.
    int aps = 0, linked = 0, unseen = 0;
    for (const MapCell& c : m_map.cells) {
        (c.seen ? aps : unseen) += 1;
        linked += int(c.stations.size());
    }
    auto count = [](const char* source, int n) {
        // Translation happens before the count is substituted. For example, "Access points: %d"
        // with 3 gives the translated text with 3 in place of %d.
        return TrText(source).replace(QLatin1String("%d"), QString::number(n));
    };
    m_pSummary->setText(count("Access points: %d", aps) + "    " +
                        count("Linked devices: %d", linked) + "    " +
                        count("Access points not seen: %d", unseen) + "    " +
                        count("Without a link: %d", int(m_map.others.size())) + "    " +
                        count("Findings: %d", int(m_map.findings.size())));

    // The list is cleared and rebuilt, so findings from an earlier refresh never remain.
    m_pFindings->clear();
    for (const Finding& f : m_map.findings) {
        auto* item = new QListWidgetItem(
            QStringLiteral("! ") + Q(FindingText(f, LanguageTranslator())), m_pFindings);
        item->setForeground(ToQColor(theApp.m_settings.ExpertTextColor));
        // Only the finding's first MAC is stored. A click centres on that device.
        if (!f.macs.empty()) item->setData(Qt::UserRole, Q(f.macs.front()));
    }
    // One placeholder line when there are no findings, chosen by whether the map has any devices.
    if (m_map.findings.empty())
        new QListWidgetItem(
            m_map.device_count ? TrText("No findings.") : TrText("No devices found."), m_pFindings);
}

void CDeviceMapDlg::OpenNode(int node) {
    const MapScene& scene = m_pView->Scene();
    // The scene may have changed since the signal or menu was raised, so the index is checked
    // again. Nodes with an empty MAC are ignored.
    if (node < 0 || node >= int(scene.nodes.size()) || scene.nodes[node].mac.isEmpty()) return;
    const MapNode& n = scene.nodes[node];
    if (!m_openConfig) return;
    // The entry is built from the node's own IP, MAC and type, as a list page would build it from
    // a checked row.
    m_openConfig(MakeSelectEntry(n.ip.toStdString(), n.mac.toStdString(), n.ap_type));
    // What was changed shows once the device has reported again.
    QTimer::singleShot(kRefreshAfterDialogMs, this, [this] {
        if (isVisible()) RefreshPage();
    });
}

void CDeviceMapDlg::OpenWebPage(int node) {
    const MapScene& scene = m_pView->Scene();
    if (node < 0 || node >= int(scene.nodes.size()) || scene.nodes[node].mac.isEmpty()) return;
    if (m_services.OpenUrl) m_services.OpenUrl(QStringLiteral("http://") + scene.nodes[node].ip);
}

QMenu* CDeviceMapDlg::BuildNodeMenu(int node) {
    const MapScene& scene = m_pView->Scene();
    if (node < 0 || node >= int(scene.nodes.size()) || scene.nodes[node].mac.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    // The actions capture the index. OpenNode and OpenWebPage check it again when chosen.
    menu->addAction(TrText("Configure..."), this, [this, node] { OpenNode(node); });
    menu->addAction(TrText("Open web page"), this, [this, node] { OpenWebPage(node); });
    return menu;
}

bool CDeviceMapDlg::ExportPng(const QString& path) const {
    const MapScene& scene = m_pView->Scene();
    const QRectF area =
        scene.bounds.adjusted(-kExportMargin, -kExportMargin, kExportMargin, kExportMargin);
    // The export is capped near kMaxExportPixels. For example, an 8000 by 4000 area (32e6 pixels)
    // gives sqrt(0.5), about 0.707, and an image of about 5657 by 2829. Smaller maps keep scale 1.
    // The max with 1.0 prevents a division by zero for an empty area.
    const double scale =
        std::min(1.0, std::sqrt(kMaxExportPixels / std::max(1.0, area.width() * area.height())));
    // Rounding up, with a floor of 1 pixel per side, keeps the image valid even for an empty
    // scene.
    QImage image(std::max(1, int(std::ceil(area.width() * scale))),
                 std::max(1, int(std::ceil(area.height() * scale))), QImage::Format_RGB32);
    const MapLook look = MapLookFromSettings();
    image.fill(look.background);
    {
        QPainter p(&image);
        // Scaling first and then translating maps the area's top-left to pixel (0,0) at the
        // reduced size.
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        // The view's current selection is drawn as selected in the exported file too.
        PaintMapScene(p, scene, look, area, m_pView->Selected());
    }
    return SaveFile(path, [&](QSaveFile& file) { return image.save(&file, "PNG"); });
}

bool CDeviceMapDlg::ExportSvg(const QString& path) const {
    const MapScene& scene = m_pView->Scene();
    const QRectF area =
        scene.bounds.adjusted(-kExportMargin, -kExportMargin, kExportMargin, kExportMargin);
    return SaveFile(path, [&](QSaveFile& file) {
        // The generator writes straight into the QSaveFile's temporary file. A false return leaves
        // the target untouched.
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        // The SVG keeps map units one to one. There is no pixel cap as for PNG.
        svg.setSize(area.size().toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), area.size()));
        svg.setTitle(TrText("Device map"));
        const MapLook look = MapLookFromSettings();
        QPainter p;
        if (!p.begin(&svg)) return false;
        // The background is painted explicitly over the whole view box before the scene is drawn.
        p.fillRect(QRectF(QPointF(0, 0), area.size()), look.background);
        p.translate(-area.topLeft());
        PaintMapScene(p, scene, look, area, m_pView->Selected());
        // The result of end decides whether SaveFile commits.
        return p.end();
    });
}

void CDeviceMapDlg::OnSave(bool svg) {
    const QString suggested =
        svg ? QStringLiteral("device-map.svg") : QStringLiteral("device-map.png");
    QString path;
    // A chooser set through SetChooseFile replaces the file dialog.
    if (m_chooseFile) {
        path = m_chooseFile(suggested);
    } else {
        path = QFileDialog::getSaveFileName(
            this, TrText("Save the map"), suggested,
            svg ? QStringLiteral("SVG (*.svg)") : QStringLiteral("PNG (*.png)"));
    }
    // An empty path, for example from a cancelled dialog, saves nothing and warns nothing.
    if (path.isEmpty()) return;
    // Failure is reported only when a Warning service exists. Otherwise it passes silently.
    if (!(svg ? ExportSvg(path) : ExportPng(path)) && m_services.Warning)
        m_services.Warning(TrText("The map could not be saved."));
}
