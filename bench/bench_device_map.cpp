// The Device map with 1,000 devices (100 access points with their stations, links to access
// points not on the segment, routers): building the link map from the store's records, laying
// it out, painting the page's view (fitted: shapes only; at full size: with texts), and the
// whole refresh the page does (store query, build, layout, one paint). Goal: under 50 ms.
// Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <memory>

#include "actions/LinkMap.h"
#include "store/CSqlManagement.h"
#include "ui/pages/CDeviceMapDlg.h"
#include "ui/pages/CDeviceMapView.h"
#include "ui/pages/DeviceMapScene.h"

namespace {

constexpr int kDevices = 1000;

ap_info_stu Device(int i) {
    ap_info_stu r{};
    std::snprintf(r.mac, sizeof r.mac, "02:4d:57:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
    r.ip[0] = 198;
    r.ip[1] = 18;
    r.ip[2] = uint8_t(i >> 8);
    r.ip[3] = uint8_t(i);
    r.ap_status = 1;
    r.rf_type = 1;
    r.ssid_mac[0] = 0x06;
    r.ssid_mac[4] = uint8_t(i >> 8);
    r.ssid_mac[5] = uint8_t(i);
    r.ap_name_len = uint8_t(std::snprintf(r.ap_name, sizeof r.ap_name, "site-%04d", i));
    const int ap = i - i % 10;
    r.channel = uint8_t(36 + 4 * ((i / 10) % 8));
    r.ssid_len = uint8_t(std::snprintf(r.ssid, sizeof r.ssid, "cell-%03d", ap / 10));
    if (i % 10 == 0) {
        r.work_mode = 1;
    } else if (i % 100 == 8) {
        r.work_mode = 7;  // a router without a link
    } else {
        r.work_mode = 2;
        r.bridge_mac[0] = 0x06;
        r.bridge_mac[4] = uint8_t(ap >> 8);
        r.bridge_mac[5] = uint8_t(ap);
        if (i % 50 == 9) r.bridge_mac[3] = 0xee;  // an access point not on the segment
        r.bridge_channel = uint8_t(36 + 4 * ((ap / 10) % 8));
        std::memcpy(r.bridge_ssid, r.ssid, r.ssid_len);
        r.bridge_ssid_len = r.ssid_len;
    }
    return r;
}

std::vector<ap_info_stu>& Records() {
    static std::vector<ap_info_stu> records = [] {
        std::vector<ap_info_stu> list;
        for (int i = 0; i < kDevices; ++i) list.push_back(Device(i));
        return list;
    }();
    return records;
}

void BM_BuildLinkMap(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BuildLinkMap(Records()));
}
BENCHMARK(BM_BuildLinkMap)->Unit(benchmark::kMillisecond);

void BM_Layout(benchmark::State& state) {
    const LinkMap map = BuildLinkMap(Records());
    for (auto _ : state) benchmark::DoNotOptimize(LayoutLinkMap(map));
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);

// One paint of the page's view area (1068 x 410 pixels) at `zoom` (0: the whole map fitted).
void PaintView(benchmark::State& state, double zoom) {
    const MapScene scene = LayoutLinkMap(BuildLinkMap(Records()));
    const MapLook look = MapLookFromSettings();
    QImage image(1068, 410, QImage::Format_RGB32);
    const double z = zoom > 0 ? zoom
                              : std::min(image.width() / scene.bounds.width(),
                                         image.height() / scene.bounds.height());
    const QPointF centre = zoom > 0 ? scene.nodes.front().rect.center() : scene.bounds.center();
    const QRectF visible(centre - QPointF(image.width(), image.height()) / (2 * z),
                         QSizeF(image.width(), image.height()) / z);
    for (auto _ : state) {
        image.fill(look.background);
        QPainter p(&image);
        p.translate(image.width() / 2.0, image.height() / 2.0);
        p.scale(z, z);
        p.translate(-centre);
        PaintMapScene(p, scene, look, visible, QString(), z >= CDeviceMapView::kTextZoom);
    }
    state.counters["zoom"] = z;
}
void BM_PaintFitted(benchmark::State& state) { PaintView(state, 0); }
void BM_PaintFullSize(benchmark::State& state) { PaintView(state, 1.0); }
BENCHMARK(BM_PaintFitted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFullSize)->Unit(benchmark::kMillisecond);

// What the page does on each refresh, until the view is painted.
void BM_PageRefresh(benchmark::State& state) {
    CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    for (const ap_info_stu& r : Records()) store.UpdateApInfo(r);
    PageServices services;
    services.store = &store;
    CDeviceMapDlg page(nullptr, services);
    page.show();
    for (auto _ : state) {
        page.RefreshPage();
        page.View()->repaint();
    }
    state.counters["devices"] = page.Map().device_count;
}
BENCHMARK(BM_PageRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
