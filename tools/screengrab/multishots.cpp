// merrowin-multishots: pictures of the Status page's three multi-device dialogs (for
// scripts/screenshot).
//
//   merrowin-multishots OUTPUT_FOLDER DEVICE_COUNT SUFFIX
//
// Run inside the PC side of a lab with simulated devices and an X server: it starts an engine
// over an in-memory store, finds the devices, and opens each dialog as the Status page does
// for all of them (starting from the first device's settings): the IP dialog with a range
// filled in, then the transparent bridge and TDMA dialogs. It saves multi-ip-SUFFIX.png,
// multi-bridge-SUFFIX.png and multi-tdma-SUFFIX.png and closes each dialog without saving, so
// nothing is sent to the devices.
#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/Language.h"
#include "app/Settings.h"
#include "app/SkinPaths.h"
#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "ui/dialogs/CBridgeSetMultiDlg.h"
#include "ui/dialogs/CConfigPage.h"
#include "ui/dialogs/CIpsetMutilDlg.h"
#include "ui/dialogs/CTdmaSetMultiDlg.h"
#include "ui/main/CApplicationApp.h"

namespace {

template <class Fn>
bool PumpUntil(int ms, Fn done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

bool Save(QWidget& w, const QString& path) {
    w.show();
    PumpUntil(300, [] { return false; });
    if (!w.grab().save(path, "PNG")) {
        std::fprintf(stderr, "multishots: cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("multishots: saved %s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: merrowin-multishots OUTPUT_FOLDER DEVICE_COUNT SUFFIX\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int devices = std::atoi(argv[2]);
    const QString suffix = QString::fromLocal8Bit(argv[3]);
    LoadLanguage(theApp.m_strProgramFolder);
    theApp.m_settings = ReadSettings(theApp.m_strProgramFolder);
    theApp.m_nGridRowHeight = theApp.m_settings.grid_row_height;
    theApp.m_skin = BuildSkinPaths(theApp.m_strProgramFolder, GetLanguage().LocaleId());

    CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    EngineDeps deps;
    deps.store = &store;
    AcTransmitManage engine(deps);
    if (!engine.Init(theApp.m_settings.retransmission_max,
                     theApp.m_settings.retransmission_interval)) {
        std::fprintf(stderr, "multishots: the engine did not start\n");
        return 1;
    }
    engine.UpdateCaptureDeviceList();
    engine.SendDiscoverBroadcast();
    std::vector<ap_info_stu> list;
    if (!PumpUntil(10000, [&] {
            int pages = 0, online = 0;
            list.clear();
            store.QueryApList(1, list, pages, online, 100, 1, true, "");
            return online == devices;
        })) {
        std::fprintf(stderr, "multishots: found %zu of %d devices\n", list.size(), devices);
        return 1;
    }
    const ap_info_stu& first = list.front();

    bool ok = true;
    {
        CIpsetMutilDlg ip(IpRangeFromBlock(ExtractBlock<ip_block>(first)), devices, {});
        ip.AddressEdit(CIpsetMutilDlg::FIRST)->setText(QStringLiteral("198.51.100.101"));
        ip.AddressEdit(CIpsetMutilDlg::LAST)->setText(QStringLiteral("198.51.100.120"));
        ok = Save(ip, folder + "/multi-ip-" + suffix + ".png") && ok;
        ip.reject();
    }
    {
        CBridgeSetMultiDlg bridge(first.bridge_transparent, {});
        ok = Save(bridge, folder + "/multi-bridge-" + suffix + ".png") && ok;
        bridge.reject();
    }
    {
        CTdmaSetMultiDlg tdma(first.tdmaEn, {});
        ok = Save(tdma, folder + "/multi-tdma-" + suffix + ".png") && ok;
        tdma.reject();
    }
    engine.Shutdown();
    return ok ? 0 : 1;
}
