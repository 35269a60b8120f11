#include "ui/controls/SkinImage.h"
#include "ui/pages/CManagementDlg.h"

#include "common/ValueTables.h"
#include "platform/LocalAdapter.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/dialogs/CManagementConfigDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/pages/PageIds.h"

namespace {

using F = CListPageDlg::Field;

std::vector<CListPageDlg::Column> ManagementColumns() {
    return {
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

}  // namespace

CManagementDlg::CManagementDlg(QWidget* parent, PageServices services)
    : CListPageDlg(parent, IDD_MANAGEMENT_PAGE, ManagementColumns(), COL_IP, std::move(services)) {
    m_pGrid->SetHandColumns({COL_OPERATE});
    m_pGrid->SetImageList(
        {LoadSkinPixmap(QString::fromStdString(theApp.m_skin.edit_icon), QSize(50, 16))});
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(2000);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_REFRESH); });
}

void CManagementDlg::FillRow(int row, const ap_info_stu& record, bool pending) {
    CListPageDlg::FillRow(row, record, pending);
    m_pGrid->SetItemImage(row, COL_OPERATE, 0);
}

void CManagementDlg::OnGridClick(int row, int col) {
    CListPageDlg::OnGridClick(row, col);
    if (row == 0 || col != COL_OPERATE) return;
    OpenConfigDialog(
        MakeSelectEntry(m_pGrid->GetItemText(row, COL_IP).toStdString(),
                        m_pGrid->GetItemText(row, COL_MAC).toStdString(),
                        ApTypeFromText(m_pGrid->GetItemText(row, COL_TYPE).toStdString())));
}

void CManagementDlg::OpenConfigDialog(const select_ap_entry& device) {
    m_configTarget = device;
    m_pendingConfig = PendingConfig{};
    m_pendingConfig.ip_text = m_configTarget.Ip();
    m_pendingConfig.mac_text = m_configTarget.Mac();
    m_pendingConfig.ap_type = int(m_configTarget.ap_type);

    // No automatic refresh under the dialog; one refresh 2 s after it closes.
    if (m_services.SetAutoRefresh) m_services.SetAutoRefresh(false);
    ap_info_stu record{};
    if (m_services.store) m_services.store->GetApInfo(m_pendingConfig.mac_text, record);

    CManagementConfigDlg::Services services;
    services.own_ips = [] { return platform::LocalAddressTexts(); };
    services.stored_ips = [store = m_services.store] {
        std::vector<std::string> ips;
        if (store) store->GetApIpList(ips);
        return ips;
    };
    services.message = m_services.ShowMessage;
    services.run_wait = m_services.RunWait;
    services.start_sender = [this](const PendingConfig& pending) {
        ConfigTransport transport;
        transport.send = [send = m_services.SendPacketMutilcast](const std::string& ip,
                                                                 uint16_t type, const Payload& data,
                                                                 const std::string& mac) {
            return send && send(ip, type, data.data(), int(data.size()), mac, true);
        };
        transport.announce_new_ip = m_services.UpdateManageApIp;
        m_configSender.Start([pending, transport](std::stop_token stop) {
            RunConfigSender(pending, transport, stop);
        });
    };
    CManagementConfigDlg dlg(record, m_pendingConfig, std::move(services), this);
    if (m_services.RunDialog) {
        m_services.RunDialog(dlg);
    } else {
        dlg.exec();
    }
    if (m_services.SetAutoRefresh) m_services.SetAutoRefresh(true);
    m_refreshTimer.start();
}

void CManagementDlg::OnTimer(int timerId) {
    if (timerId != TIMER_REFRESH) return;
    m_refreshTimer.stop();
    RefreshPage();
}
