/*
 * The Management page: the list page with its column layout, an edit picture in each row's Operate
 * cell, and three action buttons for backup, restore and copying settings. Ticked rows are turned
 * into stored records by TickedRecords before any of these actions runs. Every dialog runs through
 * RunModal, which restarts a single-shot 2 s timer whose timeout calls OnTimer and so RefreshPage.
 * The configuration dialog and both previews get a start_sender callback that runs a pass on
 * m_configSender with its own copy of the plan and a Transport built from the page services.
 */
#include "ui/pages/CManagementDlg.h"

#include <QDateTime>

#include "actions/FleetSend.h"
#include "common/ValueTables.h"
#include "platform/LocalAdapter.h"
#include "platform/PrivateFile.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/SkinImage.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/CCopySettingsDlg.h"
#include "ui/dialogs/CManagementConfigDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/pages/PageIds.h"

namespace {

using F = CListPageDlg::Field;

// Positions must match the Col enum in the header (Check 0, Serial 1, Type 3, IP 4, MAC 5, Power
// 10, Operate 11), since cells are read and filled by those constants; a sortKey of -1 leaves that
// header unsortable.
std::vector<CListPageDlg::Column> ManagementColumns() {
    return {
        {"", 30, F::Check, -1},
        {"Serial", 60, F::Serial, -1},
        {"Location", 100, F::Name, 2},
        {"Type", 80, F::Type, 3},
        {"IP", 132, F::Ip, 1},
        {"MAC", 132, F::Mac, 0},
        {"OperationMode", 96, F::WorkMode, 4},
        {"SSID", 130, F::Ssid, 5},
        {"Channel", 80, F::Channel, 6},
        {"SecureMode", 90, F::SecureMode, 7},
        {"Power", 70, F::Power, 8},
        {"Operate", 70, F::Operate, -1},
    };
}

// Shared by the save and open dialogs, so files written by Backup are the ones Restore offers.
QString BackupFilter() { return TrText("Backup files (*.json)"); }

}  // namespace

CManagementDlg::CManagementDlg(QWidget* parent, PageServices services)
    : CListPageDlg(parent, IDD_MANAGEMENT_PAGE, ManagementColumns(), COL_IP, std::move(services)) {
    m_pGrid->SetHandColumns({COL_CHECK, COL_OPERATE});
    // Image 0 of this list is the edit icon that FillRow puts into each Operate cell.
    m_pGrid->SetImageList(
        {LoadSkinPixmap(QString::fromStdString(theApp.m_skin.edit_icon), QSize(50, 16))});
    // Single-shot and restarted by each RunModal, so several dialogs closing in turn still give
    // one refresh, 2000 ms after the last.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(2000);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_REFRESH); });

    m_pBackup = AddActionButton("Backup...", 0);
    m_pRestore = AddActionButton("Restore...", 1);
    // The longer caption gets the wider picture.
    m_pCopy = AddActionButton("Copy settings from...", 2, 100);
    const ButtonImages& wide = theApp.m_skin.search_wide;
    m_pCopy->SetStateImages(QString::fromStdString(wide[0]), QString::fromStdString(wide[1]),
                            QString::fromStdString(wide[2]), QString::fromStdString(wide[3]));
    connect(m_pBackup, &QAbstractButton::clicked, this, &CManagementDlg::OnBackup);
    connect(m_pRestore, &QAbstractButton::clicked, this, &CManagementDlg::OnRestore);
    connect(m_pCopy, &QAbstractButton::clicked, this, &CManagementDlg::OnCopySettings);
}

// The base fills the texts first; only then is the picture added to the Operate cell.
void CManagementDlg::FillRow(int row, const ap_info_stu& record, bool pending) {
    CListPageDlg::FillRow(row, record, pending);
    m_pGrid->SetItemImage(row, COL_OPERATE, 0);
}

void CManagementDlg::OnGridClick(int row, int col) {
    // The base runs first, so header sorting and check boxes keep working; only data-row clicks in
    // the Operate column go further.
    CListPageDlg::OnGridClick(row, col);
    if (row == 0 || col != COL_OPERATE) return;
    OpenConfigDialog(
        MakeSelectEntry(m_pGrid->GetItemText(row, COL_IP).toStdString(),
                        m_pGrid->GetItemText(row, COL_MAC).toStdString(),
                        ApTypeFromText(m_pGrid->GetItemText(row, COL_TYPE).toStdString())));
}

ConfigTransport CManagementDlg::Transport() const {
    ConfigTransport transport;
    // The send function is copied into the lambda, so the sender thread never reads the page's
    // services; with no send function every send reports false.
    transport.send = [send = m_services.SendPacketMutilcast](const std::string& ip, uint16_t type,
                                                             const Payload& data,
                                                             const std::string& mac) {
        return send && send(ip, type, data.data(), int(data.size()), mac, true);
    };
    transport.announce_new_ip = m_services.UpdateManageApIp;
    return transport;
}

IpListSource CManagementDlg::StoredIps() const {
    // The store pointer is copied; without a store the list is empty.
    return [store = m_services.store] {
        std::vector<std::string> ips;
        if (store) store->GetApIpList(ips);
        return ips;
    };
}

void CManagementDlg::RunModal(QDialog& dialog) {
    RunPageDialog(dialog);
    m_refreshTimer.start();  // one refresh 2 s after it closes
}

void CManagementDlg::OpenConfigDialog(const select_ap_entry& device) {
    // The pending configuration is reset and seeded from the clicked device, so nothing from an
    // earlier dialog carries over.
    m_configTarget = device;
    m_pendingConfig = PendingConfig{};
    m_pendingConfig.ip_text = m_configTarget.Ip();
    m_pendingConfig.mac_text = m_configTarget.Mac();
    m_pendingConfig.ap_type = int(m_configTarget.ap_type);

    ap_info_stu record{};
    if (m_services.store) m_services.store->GetApInfo(m_pendingConfig.mac_text, record);

    CManagementConfigDlg::Services services;
    services.own_ips = [] { return platform::LocalAddressTexts(); };
    services.stored_ips = StoredIps();
    services.message = m_services.ShowMessage;
    services.run_wait = m_services.RunWait;
    services.start_sender = [this](const PendingConfig& pending) {
        // The sender gets copies of the pending configuration and the transport, so later changes
        // to m_pendingConfig do not reach a pass already running.
        m_configSender.Start([pending, transport = Transport()](std::stop_token stop) {
            RunConfigSender(pending, transport, stop);
        });
    };
    CManagementConfigDlg dlg(record, m_pendingConfig, std::move(services), this);
    RunModal(dlg);
}

std::vector<ap_info_stu> CManagementDlg::TickedRecords() {
    std::vector<ap_info_stu> records;
    for (const select_ap_entry& e : CheckedRows()) {
        ap_info_stu r{};
        if (m_services.store) m_services.store->GetApInfo(e.Mac(), r);
        // A device dropped since the list was drawn has nothing to save or change.
        if (r.mac[0] != '\0') records.push_back(r);
    }
    // One warning covers both cases: nothing ticked, or every ticked device gone.
    if (records.empty() && m_services.Warning)
        m_services.Warning(TrText("Please select the devices!"));
    return records;
}

void CManagementDlg::OnBackup() {
    const std::vector<ap_info_stu> records = TickedRecords();
    if (records.empty() || !m_services.ChooseSaveFile) return;
    // One UTC instant gives both the minute-precise file name and the ISO time stamp inside the
    // backup, so the two agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString path = m_services.ChooseSaveFile(
        TrText("Save the ticked devices' settings"), BackupFilter(),
        QStringLiteral("merrowin-backup-") + now.toString(QStringLiteral("yyyyMMdd-HHmm")) +
            QStringLiteral(".json"));
    if (path.isEmpty()) return;
    // It holds the devices' keys: the user's alone. The file dialog asked before replacing.
    const std::string text = FleetBackupJson(records, now.toString(Qt::ISODate).toStdString());
    std::string error;
    // Only a failed write is reported; a successful backup ends silently.
    if (WritePrivateFile(path.toStdString(), text, true, error) != PrivateFileResult::Written &&
        m_services.Warning)
        m_services.Warning(TrText("The file could not be written:") + QLatin1Char('\n') +
                           QString::fromStdString(error));
}

CCopySettingsDlg::Services CManagementDlg::PreviewServices() {
    CCopySettingsDlg::Services s;
    s.own_ips = [] { return platform::LocalAddressTexts(); };
    s.stored_ips = StoredIps();
    s.warning = m_services.Warning;
    s.run_wait = m_services.RunWait;
    // Left unset when the page has no open-file service, so the preview has no file to offer.
    if (m_services.ChooseOpenFile)
        s.choose_backup = [choose = m_services.ChooseOpenFile] {
            return choose(TrText("Open a backup file"), BackupFilter());
        };
    s.start_sender = [this](const FleetPlan& plan) {
        // Kept only so LastFleetPlan can report it; the running pass works on its own copy.
        m_fleetPlan = plan;
        m_configSender.Start([plan, transport = Transport()](std::stop_token stop) {
            RunFleetSender(plan, transport, stop);
        });
    };
    return s;
}

void CManagementDlg::OnRestore() {
    std::vector<ap_info_stu> targets = TickedRecords();
    if (targets.empty() || !m_services.ChooseOpenFile) return;
    const QString path = m_services.ChooseOpenFile(TrText("Open a backup file"), BackupFilter());
    if (path.isEmpty()) return;
    FleetBackup backup;
    QString error;
    // A file that does not load shows the loader's message and opens no preview.
    if (!LoadBackupFile(path, backup, error)) {
        if (m_services.Warning) m_services.Warning(error);
        return;
    }
    CCopySettingsDlg dialog(std::move(targets), std::move(backup), path, PreviewServices(), this);
    RunModal(dialog);
}

void CManagementDlg::OnCopySettings() {
    std::vector<ap_info_stu> targets = TickedRecords();
    if (targets.empty()) return;
    // Every stored device may be the source, by address as the list sorts them first.
    std::vector<ap_info_stu> sources;
    int pageCount = 0, onlineCount = 0;
    if (m_services.store)
        m_services.store->QueryApList(1, sources, pageCount, onlineCount, 1 << 24, 1, true, {});
    CCopySettingsDlg dialog(std::move(targets), std::move(sources), PreviewServices(), this);
    RunModal(dialog);
}

void CManagementDlg::OnTimer(int timerId) {
    if (timerId != TIMER_REFRESH) return;
    m_refreshTimer.stop();
    RefreshPage();
}
