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
#include <cstdio>
#include <string>

#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "tools/screengrab/ShotSession.h"
#include "ui/dialogs/CBridgeSetMultiDlg.h"
#include "ui/dialogs/CConfigPage.h"
#include "ui/dialogs/CIpsetMutilDlg.h"
#include "ui/dialogs/CTdmaSetMultiDlg.h"
#include "ui/main/CApplicationApp.h"

namespace {

bool Save(QWidget& w, const QString& path) {
    w.show();
    shots::PumpUntil(300, [] { return false; });
    return shots::SaveGrab(w, path, "multishots");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    shots::ShotArgs args;
    if (!shots::ReadShotArgs(argc, argv, "multishots", args)) return 2;
    const QString& folder = args.folder;
    const QString& suffix = args.suffix;
    const int devices = args.devices;
    shots::LoadProgramLook();

    shots::Lab lab;
    if (!shots::FindDevices(*lab.engine, *lab.store, devices, "multishots", lab.list)) return 1;
    const ap_info_stu& first = lab.list.front();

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
    return ok ? 0 : 1;
}
