// merrowin-fleetshots: pictures of the Management page's copy-settings preview and of the list
// pages' export menu (for scripts/screenshot).
//
//   merrowin-fleetshots OUTPUT_FOLDER DEVICE_COUNT SUFFIX
//
// Run inside the PC side of a lab with simulated devices and an X server: it starts an engine
// over an in-memory store, finds the devices and opens the main window on the Management page
// with every device ticked. It saves the page with its Export menu open as export-SUFFIX.png,
// then opens the preview for the ticked devices as the page's Copy settings button does, with
// the source chosen among the devices so that the preview shows both changes and a refusal, and
// saves it as copy-settings-SUFFIX.png; then the restore preview of the devices from a backup
// of them as restore-settings-SUFFIX.png. It closes each preview without saving, so nothing is
// sent to the devices.
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <cstdio>
#include <string>

#include "actions/FleetSettings.h"
#include "engine/AcTransmitManage.h"
#include "platform/LocalAdapter.h"
#include "store/CSqlManagement.h"
#include "tools/screengrab/ShotSession.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/dialogs/CCopySettingsDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/CApplicationDlg.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/CMenuDlg.h"
#include "ui/pages/CManagementDlg.h"
#include "ui/pages/PageIds.h"

namespace {

const char* const kTool = "fleetshots";

// The source whose preview over the others shows a refusal and the most changes.
int PickSource(const std::vector<ap_info_stu>& list, const IpListSource& stored,
               const IpListSource& own) {
    int best = -1;
    std::size_t bestChanges = 0;
    std::string tried;  // said only when none fits
    for (std::size_t s = 0; s < list.size(); ++s) {
        const SettingsSource source = SourceFromRecord(list[s]);
        std::size_t refused = 0, changes = 0;
        for (std::size_t t = 0; t < list.size(); ++t) {
            if (t == s) continue;
            const SettingsPlan plan = PlanSettings(list[t], source, stored, own);
            refused += plan.Refused() ? 1 : 0;
            changes += plan.pending.details.size();
        }
        tried += std::string("  from ") + list[s].mac + ": " + std::to_string(refused) +
                 " refused, " + std::to_string(changes) + " changes\n";
        if (refused >= 1 && refused < list.size() - 1 && changes > bestChanges) {
            best = int(s);
            bestChanges = changes;
        }
    }
    if (best < 0) std::fputs(tried.c_str(), stderr);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    shots::ShotArgs args;
    if (!shots::ReadShotArgs(argc, argv, kTool, args)) return 2;
    const QString& folder = args.folder;
    const QString& suffix = args.suffix;
    shots::LoadProgramLook();

    shots::Lab lab;
    if (!shots::FindDevices(*lab.engine, *lab.store, args.devices, kTool, lab.list)) return 1;
    CSqlManagement& store = *lab.store;
    const std::vector<ap_info_stu>& list = lab.list;
    theApp.m_pTransmit = lab.engine.get();
    theApp.m_pSql = &store;

    const IpListSource stored = [&store] {
        std::vector<std::string> ips;
        store.GetApIpList(ips);
        return ips;
    };
    const IpListSource own = [] { return platform::LocalAddressTexts(); };
    const int source = PickSource(list, stored, own);
    if (source < 0) {
        std::fprintf(stderr, "%s: no device's settings are refused by one of the others\n", kTool);
        return 1;
    }

    bool ok = true;
    {
        CApplicationDlg main;
        main.show();
        main.MenuPanel()->OnMenuButton(2);  // Device management, as a click chooses it
        auto* page = static_cast<CManagementDlg*>(main.Container()->Page(IDD_MANAGEMENT_PAGE));
        shots::PumpUntil(2500, [] { return false; });
        // Ticked as the operator would, with no refresh to clear the ticks before the picture.
        main.Container()->SetAutoRefresh(false);
        page->RefreshPage();
        CGridCtrl* grid = page->Grid();
        for (int row = 1; row <= grid->GetRowCount(); ++row)
            if (grid->GetItemText(row, CManagementDlg::COL_MAC) != list[size_t(source)].mac)
                grid->SetCheck(row, true);

        page->ExportButton()->click();
        shots::PumpUntil(500, [] { return false; });
        // The menu is a window of its own: the screen where the main window is, menu included.
        const QRect area = main.frameGeometry();
        const QPixmap shot =
            main.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString exportPath = folder + "/export-" + suffix + ".png";
        ok = page->ExportMenu()->isVisible() && shot.save(exportPath, "PNG");
        std::printf("%s: %s %s\n", kTool, ok ? "saved" : "cannot save", qPrintable(exportPath));
        page->ExportMenu()->hide();

        std::vector<ap_info_stu> targets;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (int(i) != source) targets.push_back(list[i]);
        CCopySettingsDlg::Services services;
        services.stored_ips = stored;
        services.own_ips = own;
        CCopySettingsDlg preview(targets, list, services, &main);
        preview.ChooseSource(source);
        preview.show();
        shots::PumpUntil(500, [] { return false; });
        ok = shots::SaveGrab(preview, folder + "/copy-settings-" + suffix + ".png", kTool) && ok;
        preview.reject();

        // The restore preview of the same devices from a backup taken now (kept in memory).
        const FleetBackupRead backup =
            ReadFleetBackup(FleetBackupJson(list, "2026-01-01T00:00:00Z"));
        if (!backup.ok) {
            std::fprintf(stderr, "%s: the backup does not read back: %s\n", kTool,
                         backup.error.c_str());
            return 1;
        }
        CCopySettingsDlg restore(list, backup.backup, QStringLiteral("/home/operator/fleet.json"),
                                 services, &main);
        restore.show();
        shots::PumpUntil(500, [] { return false; });
        ok = shots::SaveGrab(restore, folder + "/restore-settings-" + suffix + ".png", kTool) && ok;
        restore.reject();
    }
    theApp.m_pTransmit = nullptr;
    theApp.m_pSql = nullptr;
    return ok ? 0 : 1;
}
