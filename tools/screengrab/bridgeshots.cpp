// merrowin-bridgeshots: pictures of the four bridge wizard steps (for scripts/screenshot).
//
//   merrowin-bridgeshots OUTPUT_FOLDER DEVICE_COUNT
//
// Run inside the PC side of a lab with simulated devices and an X server: it starts an engine
// over an in-memory store, finds the devices, opens the wizard for the first one exactly as the
// Bridge page does, lets it survey the air, picks the second network, fills in a key, and saves
// bridge-survey.png, bridge-security.png, bridge-address.png and bridge-finish.png. It closes
// the wizard without saving, so nothing is sent to the device.
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>
#include <string>

#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "tools/screengrab/ShotSession.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/dialogs/bridge/CBridgeConfigDlg.h"
#include "ui/dialogs/bridge/CBridgeSearcgAPDlg.h"
#include "ui/dialogs/bridge/CBridgeSecureDlg.h"
#include "ui/main/CApplicationApp.h"

namespace {

bool Save(QWidget& w, const QString& folder, const char* name) {
    QCoreApplication::processEvents();
    const QString path = folder + "/" + name;
    return shots::SaveGrab(w, path, "bridgeshots");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: merrowin-bridgeshots OUTPUT_FOLDER DEVICE_COUNT\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int devices = std::atoi(argv[2]);
    shots::LoadProgramLook();

    CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    EngineDeps deps;
    deps.store = &store;
    AcTransmitManage engine(deps);
    std::vector<ap_info_stu> list;
    if (!shots::FindDevices(engine, store, devices, "bridgeshots", list)) return 1;
    const ap_info_stu& device = list.front();  // lowest address
    PageServices services = PageServices::ForEngine(&engine, &store);
    services.Warning = [](const QString& text) {
        std::fprintf(stderr, "bridgeshots: message: %s\n", qPrintable(text));
    };
    CBridgeConfigDlg wizard(
        device, MakeSelectEntry(IpBytesToText(device.ip), device.mac, device.ap_type), services);
    wizard.show();
    CBridgeSearcgAPDlg* survey = wizard.SurveyPage();
    if (!shots::PumpUntil(35000, [&] { return !survey->IsScanning(); }) ||
        survey->Grid()->GetRowCount() < 2) {
        std::fprintf(stderr, "bridgeshots: the survey found too little\n");
        return 1;
    }
    survey->Grid()->ClickCell(2, CBridgeSearcgAPDlg::COL_SELECT);
    bool ok = Save(wizard, folder, "bridge-survey.png");
    wizard.OnNext();
    wizard.SecurityPage()->KeyEdit()->setText(QStringLiteral("sunrise-link-2024"));
    ok = ok && Save(wizard, folder, "bridge-security.png");
    wizard.OnNext();
    ok = ok && wizard.CurrentStep() == CBridgeConfigDlg::STEP_IP &&
         Save(wizard, folder, "bridge-address.png");
    wizard.OnNext();
    ok = ok && wizard.CurrentStep() == CBridgeConfigDlg::STEP_FINISH &&
         Save(wizard, folder, "bridge-finish.png");
    wizard.OnClose();
    engine.Shutdown();
    return ok ? 0 : 1;
}
