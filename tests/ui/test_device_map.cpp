// The Device map page over a store the test fills: what it draws, selection, the double click
// that opens the Management page's configuration dialog, refreshes that keep zoom and
// selection, zoom and pan by mouse, the context menu and the PNG and SVG files.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <memory>

#include "store/CSqlManagement.h"
#include "tests/store/StoreTestUtil.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/dialogs/CManagementConfigDlg.h"
#include "ui/pages/CDeviceMapDlg.h"
#include "ui/pages/CDeviceMapView.h"
#include "ui/pages/CManagementDlg.h"

namespace {

using storetest::MacText;
using storetest::MakeRecord;

// Builds the page over its own in-memory store; links, page opens, warnings and dialogs are
// recorded instead of shown.
class DeviceMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        uitest::UseShippedLook();
        services_.store = store_.get();
        services_.OpenUrl = [this](const QString& url) { urls_.push_back(url); };
        services_.Warning = [this](const QString& text) { warnings_.push_back(text); };
        // Records whether each dialog run is the configuration dialog; the dialog itself is never
        // executed.
        services_.RunDialog = [this](QDialog& dialog) {
            dialogs_.push_back(qobject_cast<CManagementConfigDlg*>(&dialog) != nullptr);
        };
        // An access point (1) with two stations (2, 3; 3 on a stale channel), a station of an
        // access point not on the segment (4) and a router (5).
        ap_info_stu ap = MakeRecord(MacText(1), "10.0.0.1", "north");
        // Stations 2 and 3 set bridge_mac[0] and [5] to the values of the access point's
        // ssid_mac[0] and [5]; station 4 differs in the last byte, so its access point is not
        // among the stored devices.
        ap.ssid_mac[0] = 0x06;
        ap.ssid_mac[5] = 0x01;
        ap.channel = 36;
        ap.rf_type = 1;
        Put(ap);
        for (int n : {2, 3, 4}) {
            ap_info_stu st = MakeRecord(MacText(n), "10.0.0." + std::to_string(n),
                                        "st" + std::to_string(n));
            st.work_mode = 2;
            st.bridge_mac[0] = 0x06;
            st.bridge_mac[5] = n == 4 ? 0x50 : 0x01;
            // Station 3 is on channel 40 while the access point uses 36; this gives the only
            // finding.
            st.bridge_channel = n == 3 ? 40 : 36;
            Put(st);
        }
        ap_info_stu router = MakeRecord(MacText(5), "10.0.0.5", "router");
        // Work mode 7 is the device the setup comment calls a router.
        router.work_mode = 7;
        Put(router);

        page_ = std::make_unique<CDeviceMapDlg>(nullptr, services_);
        page_->show();
        page_->RefreshPage();
    }
    void Put(const ap_info_stu& r) { ASSERT_TRUE(store_->UpdateApInfo(r)); }

    CDeviceMapView* View() { return page_->View(); }
    // First scene node for that device's MAC, or -1 when it is not drawn.
    int NodeOf(int n) {
        const auto nodes = View()->Scene().NodesOf(QString::fromStdString(MacText(n)));
        return nodes.empty() ? -1 : nodes.front();
    }
    // Centre of a node, mapped from map coordinates to view pixels and rounded to a whole pixel,
    // for mouse events.
    QPoint At(int node) {
        return View()->ToView(View()->Scene().nodes[node].rect.center()).toPoint();
    }

    std::unique_ptr<CSqlManagement> store_ = storetest::MemoryStore();
    PageServices services_;
    std::vector<QString> urls_, warnings_;
    std::vector<bool> dialogs_;
    std::unique_ptr<CDeviceMapDlg> page_;
};

TEST_F(DeviceMapTest, DrawsEveryDeviceTheLinksAndTheFindings) {
    const MapScene& scene = View()->Scene();
    // Five devices and the access point that is not seen.
    EXPECT_EQ(scene.nodes.size(), 6u);
    // Five stored devices plus the access point that station 4 links to; one edge per station.
    EXPECT_EQ(scene.edges.size(), 3u);
    for (int n = 1; n <= 5; ++n) EXPECT_GE(NodeOf(n), 0) << n;
    EXPECT_TRUE(scene.nodes[NodeOf(3)].flagged);
    EXPECT_FALSE(scene.nodes[NodeOf(2)].flagged);
    EXPECT_FALSE(scene.others.isEmpty());
    // Every node inside the bounds, no two overlapping.
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
        EXPECT_TRUE(scene.bounds.contains(scene.nodes[i].rect)) << i;
        for (size_t j = i + 1; j < scene.nodes.size(); ++j)
            EXPECT_FALSE(scene.nodes[i].rect.intersects(scene.nodes[j].rect)) << i << " " << j;
    }
    ASSERT_EQ(page_->FindingList()->count(), 1);
    EXPECT_TRUE(page_->FindingList()->item(0)->text().contains("links on channel 40"));
    EXPECT_TRUE(page_->Summary()->text().contains("Access points: 1"));
    EXPECT_TRUE(page_->Summary()->text().contains("Findings: 1"));
    // The first map is fitted into view: every node is on screen.
    for (const MapNode& n : scene.nodes)
        EXPECT_TRUE(View()->rect().contains(View()->ToView(n.rect.center()).toPoint()));
}

TEST_F(DeviceMapTest, ClickSelectsADeviceAndEmptyGroundClearsIt) {
    // The corner point (2, 2) is taken to be empty ground.
    QTest::mouseClick(View(), Qt::LeftButton, {}, At(NodeOf(2)));
    EXPECT_EQ(View()->Selected().toStdString(), MacText(2));
    QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(View()->Selected().isEmpty());
    // A finding in the list selects the device it is about.
    page_->FindingList()->setCurrentRow(0);
    // setCurrentRow does not emit itemClicked, so the signal is emitted by hand, as a click would.
    emit page_->FindingList()->itemClicked(page_->FindingList()->item(0));
    EXPECT_EQ(View()->Selected().toStdString(), MacText(3));
}

TEST_F(DeviceMapTest, DoubleClickOpensTheManagementPagesConfigurationDialog) {
    // A real Management page sharing services_, so its configuration dialog goes through the
    // RunDialog recorder.
    CManagementDlg management(nullptr, services_);
    page_->SetOpenConfig([&](const select_ap_entry& e) { management.OpenConfigDialog(e); });
    QTest::mouseDClick(View(), Qt::LeftButton, {}, At(NodeOf(2)));
    EXPECT_EQ(dialogs_, std::vector<bool>{true});
    EXPECT_EQ(management.ConfigTarget().Mac(), MacText(2));
    EXPECT_EQ(management.ConfigTarget().Ip(), "10.0.0.2");
    EXPECT_EQ(management.LastConfig().mac_text, MacText(2));

    // The access point that is not seen is nobody's to configure.
    int unseen = -1;
    for (int i = 0; i < int(View()->Scene().nodes.size()); ++i)
        if (!View()->Scene().nodes[i].seen) unseen = i;
    ASSERT_GE(unseen, 0);
    QTest::mouseDClick(View(), Qt::LeftButton, {}, At(unseen));
    // Still one dialog: the double click on that node opened nothing.
    EXPECT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(page_->BuildNodeMenu(unseen), nullptr);
}

TEST_F(DeviceMapTest, ContextMenuOpensTheWebPageOrTheConfiguration) {
    std::vector<std::string> opened;
    page_->SetOpenConfig([&](const select_ap_entry& e) { opened.push_back(e.Mac()); });
    // The menu for station 4: action 1 opens its web page at its address, action 0 hands its entry
    // to the configuration callback.
    std::unique_ptr<QMenu> menu(page_->BuildNodeMenu(NodeOf(4)));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[1]->trigger();
    EXPECT_EQ(urls_, std::vector<QString>{"http://10.0.0.4"});
    menu->actions()[0]->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{MacText(4)});
}

// Adding a station and then deleting one shows that a refresh follows the store but keeps zoom,
// centre and selection, unless the selected device is gone.
TEST_F(DeviceMapTest, RefreshKeepsZoomPanAndSelectionAndFollowsTheStore) {
    View()->Select(QString::fromStdString(MacText(2)));
    View()->SetView(1.7, QPointF(40, 25));
    ap_info_stu more = MakeRecord(MacText(6), "10.0.0.6", "st6");
    more.work_mode = 2;
    more.bridge_mac[0] = 0x06;
    more.bridge_mac[5] = 0x01;
    Put(more);
    page_->RefreshPage();
    EXPECT_DOUBLE_EQ(View()->Zoom(), 1.7);
    EXPECT_EQ(View()->Centre(), QPointF(40, 25));
    EXPECT_EQ(View()->Selected().toStdString(), MacText(2));
    EXPECT_GE(NodeOf(6), 0);
    // Stations 2, 3 and the new 6 share the first cell's access point.
    ASSERT_EQ(page_->Map().cells.front().stations.size(), 3u);

    // A device that left takes its selection with it.
    ASSERT_TRUE(store_->DeleteApInfo(MacText(2)));
    page_->RefreshPage();
    EXPECT_LT(NodeOf(2), 0);
    EXPECT_TRUE(View()->Selected().isEmpty());
}

// A vertical angle delta of 240 is two steps of 120, so the zoom is multiplied by 1.15 twice, and
// the map point under the mouse stays there.
TEST_F(DeviceMapTest, WheelZoomsAroundTheMouseAndDragPans) {
    const QPointF mouse(100, 80);
    const QPointF under = View()->ToMap(mouse);
    const double zoom = View()->Zoom();
    QWheelEvent wheel(mouse, View()->mapToGlobal(mouse), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &wheel);
    EXPECT_NEAR(View()->Zoom(), zoom * 1.15 * 1.15, 1e-9);
    EXPECT_NEAR(View()->ToMap(mouse).x(), under.x(), 1e-6);
    EXPECT_NEAR(View()->ToMap(mouse).y(), under.y(), 1e-6);

    const QPointF centre = View()->Centre();
    // A drag of (40, 20) pixels moves the centre by 40 / zoom and 20 / zoom map units the other
    // way, and must not select anything.
    QTest::mousePress(View(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(View(), QPoint(42, 22));
    QTest::mouseRelease(View(), Qt::LeftButton, {}, QPoint(42, 22));
    EXPECT_NEAR(View()->Centre().x(), centre.x() - 40 / View()->Zoom(), 1e-6);
    EXPECT_NEAR(View()->Centre().y(), centre.y() - 20 / View()->Zoom(), 1e-6);
    EXPECT_TRUE(View()->Selected().isEmpty()) << "a drag selects nothing";

    // Zoom stays within its limits.
    for (int i = 0; i < 100; ++i) View()->ZoomBy(2);
    EXPECT_EQ(View()->Zoom(), CDeviceMapView::kMaxZoom);
}

TEST_F(DeviceMapTest, SavesTheWholeMapAsPngAndSvgForItsOwnerOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    View()->ZoomBy(3);  // what is on screen does not matter: the file holds the whole map
    QString asked;
    page_->SetChooseFile([&](const QString& suggested) {
        asked = suggested;
        return dir.filePath(suggested);
    });
    page_->Button(CDeviceMapDlg::SAVE_PNG)->click();
    EXPECT_EQ(asked, "device-map.png");
    const QImage png(dir.filePath("device-map.png"));
    ASSERT_FALSE(png.isNull());
    const QRectF b = View()->Scene().bounds;
    // The picture is the scene bounds plus 48 pixels in each direction, within one pixel, whatever
    // the zoom.
    EXPECT_NEAR(png.width(), b.width() + 48, 1);
    EXPECT_NEAR(png.height(), b.height() + 48, 1);
    // The online colour of the devices' frames is in the picture.
    const QColor online = ToQColor(theApp.m_settings.TextOnlineColor);
    bool found = false;
    // Every other row is searched for a pixel within 8 of the online colour.
    for (int y = 0; y < png.height() && !found; y += 2)
        for (int x = 0; x < png.width() && !found; ++x) found = uitest::Near(png.pixel(x, y), online, 8);
    EXPECT_TRUE(found);
    namespace fs = std::filesystem;
    // Only the owner may read and write the picture.
    EXPECT_EQ(fs::status(dir.filePath("device-map.png").toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    page_->Button(CDeviceMapDlg::SAVE_SVG)->click();
    QFile svg(dir.filePath("device-map.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    // The SVG holds the names of the access point and of a station.
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("north"));
    EXPECT_TRUE(text.contains("st3"));
    EXPECT_TRUE(warnings_.empty());

    // A folder that is not there: the failure is said, not passed over.
    page_->SetChooseFile([](const QString&) { return QStringLiteral("/nonexistent/folder/map.png"); });
    page_->Button(CDeviceMapDlg::SAVE_PNG)->click();
    EXPECT_EQ(warnings_, std::vector<QString>{"The map could not be saved."});
    // Cancelled: nothing is written or said.
    page_->SetChooseFile([](const QString&) { return QString(); });
    page_->Button(CDeviceMapDlg::SAVE_SVG)->click();
    EXPECT_EQ(warnings_.size(), 1u);
}

TEST_F(DeviceMapTest, AnEmptyStoreShowsAnEmptyMap) {
    // A store of its own with no devices, apart from the fixture's.
    auto empty = storetest::MemoryStore();
    PageServices services;
    services.store = empty.get();
    CDeviceMapDlg page(nullptr, services);
    page.RefreshPage();
    EXPECT_TRUE(page.View()->Scene().nodes.empty());
    ASSERT_EQ(page.FindingList()->count(), 1);
    EXPECT_EQ(page.FindingList()->item(0)->text(), "No devices found.");
}

}  // namespace
