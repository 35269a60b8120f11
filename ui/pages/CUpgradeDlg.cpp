#include "ui/pages/CUpgradeDlg.h"

#include "app/Language.h"
#include "common/ValueTables.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/upgrade/CUpgradeConfigDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/pages/PageIds.h"

namespace {

using F = CListPageDlg::Field;

std::vector<CListPageDlg::Column> UpgradeColumns() {
    return {
        {"", 30, F::Check, -1},
        {"Serial", 60, F::Serial, -1},
        {"Location", 120, F::Name, 2},
        {"Type", 80, F::Type, 3},
        {"IP", 132, F::Ip, 1},
        {"MAC", 132, F::Mac, 0},
        {"OperationMode", 106, F::WorkMode, 4},
        {"SSID", 140, F::Ssid, 5},
        {"Version", 140, F::Version, 9},
        {"Status", 80, F::Status, -1},
    };
}

void RunUpgradeDialog(CUpgradeDlg& page, const std::vector<UpgradeTarget>& targets) {
    CUpgradeConfigDlg dlg(targets, page.Services(), CUpgradeConfigDlg::DefaultHooks(),
                          theApp.m_hChildWnd.data());
    dlg.SetStatusShown(
        [&page](const std::string& mac, int status) { page.ShowDeviceStatus(mac, status); });
    dlg.exec();
}

}  // namespace

CUpgradeDlg::CUpgradeDlg(QWidget* parent, PageServices services)
    : CListPageDlg(parent, IDD_UPGRADE_PAGE, UpgradeColumns(), COL_IP, std::move(services)),
      m_runDialog(RunUpgradeDialog) {
    m_pUpgrade = AddActionButton("Upgrade", 0);
    m_pUpgrade->setObjectName(QStringLiteral("button1006"));
    connect(m_pUpgrade, &QAbstractButton::clicked, this, &CUpgradeDlg::OnUpgradeButton);
    m_pGrid->SetHandColumns({COL_CHECK});

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(1000);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_REFRESH); });
}

CUpgradeDlg::~CUpgradeDlg() { m_refreshTimer.stop(); }

void CUpgradeDlg::OnUpgradeButton() {
    std::vector<UpgradeTarget> targets;
    for (const select_ap_entry& e : CheckedRows())
        targets.push_back({e.Ip(), e.Mac(), int(e.ap_type)});
    if (const std::string refusal = CheckUpgradeSelection(targets.size()); !refusal.empty()) {
        if (m_services.Warning) m_services.Warning(TrText(refusal.c_str()));
        return;
    }
    if (UpgradeTypeList(targets).empty()) {
        if (m_services.Warning) m_services.Warning(TrText(kNoUpgradeableType));
        return;
    }
    if (m_services.SetAutoRefresh) m_services.SetAutoRefresh(false);
    if (m_runDialog) m_runDialog(*this, targets);
    if (m_services.SetAutoRefresh) m_services.SetAutoRefresh(true);
    if (m_services.SendDiscoverBroadcast) m_services.SendDiscoverBroadcast();
    m_refreshTimer.start();
}

void CUpgradeDlg::OnTimer(int timerId) {
    if (timerId != TIMER_REFRESH) return;
    m_refreshTimer.stop();
    RefreshPage();
}

void CUpgradeDlg::ShowDeviceStatus(const std::string& mac, int status) {
    const QString text = QString::fromStdString(GetStatusText(status, LanguageTranslator()));
    const QString key = QString::fromStdString(mac);
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        if (m_pGrid->GetItemText(r, COL_MAC) == key) m_pGrid->SetItemText(r, COL_STATUS, text);
    m_pGrid->viewport()->update();
}
