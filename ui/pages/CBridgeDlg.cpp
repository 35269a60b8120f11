#include "ui/controls/SkinImage.h"
#include "ui/pages/CBridgeDlg.h"

#include "actions/BridgeSetup.h"
#include "common/ValueTables.h"
#include "platform/Log.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/bridge/CBridgeConfigDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/pages/PageIds.h"

namespace {

using F = CListPageDlg::Field;

std::vector<CListPageDlg::Column> BridgeColumns() {
    // Column order must match the Col enum: Type is index 2, IP 3, MAC 4, Status 9 and Operate 10.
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
        {"Status", 70, F::Status, 13},
        {"Operate", 70, F::Operate, -1},
    };
}

// The skin picture with white as its transparent colour.
QPixmap BridgeIcon() {
    QPixmap icon = LoadSkinPixmap(QString::fromStdString(theApp.m_skin.bridge_icon), QSize(50, 16));
    // A picture that fails to load is returned as a null pixmap, without a mask.
    if (icon.isNull()) return icon;
    icon.setMask(icon.createMaskFromColor(QColor(255, 255, 255)));
    return icon;
}

}  // namespace

CBridgeDlg::CBridgeDlg(QWidget* parent, PageServices services)
    : CListPageDlg(parent, IDD_BRIDGE_PAGE, BridgeColumns(), COL_IP, std::move(services)) {
    m_pGrid->SetHandColumns({COL_OPERATE});
    // The only image is index 0, which FillRow puts in the Operate cell of online rows.
    m_pGrid->SetImageList({BridgeIcon()});
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshAfterWizardMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_REFRESH); });
    m_runWizard = [](CBridgeConfigDlg& wizard) { return wizard.exec(); };
}

CBridgeDlg::~CBridgeDlg() = default;

void CBridgeDlg::FillRow(int row, const ap_info_stu& record, bool pending) {
    CListPageDlg::FillRow(row, record, pending);
    const AppSettings& s = theApp.m_settings;
    // Any status other than offline counts as online.
    const bool online = record.ap_status != kStatusOffline;
    // Every column before Operate first gets the grid text colour, so the online colour set on
    // Status afterwards overrides it.
    for (int c = 0; c < COL_OPERATE; ++c)
        m_pGrid->SetItemFgColour(row, c, ToQColor(s.GridTextColor));
    if (online) {
        m_pGrid->SetItemFgColour(row, COL_STATUS, ToQColor(s.TextOnlineColor));
        m_pGrid->SetItemImage(row, COL_OPERATE, 0);
    } else {
        m_pGrid->SetItemImage(row, COL_OPERATE, -1);
    }
}

void CBridgeDlg::LogListCall(bool start, int page, int sort, int col, const QString& content) {
    const std::string text = content.toStdString();
    if (start) {
        WRITE_LOG_INFO("start UpdateListData(page:%d, sort:%d, col:%d, content:%s)", page, sort,
                       col, text.c_str());
    } else {
        // The list was filled just before the listing ends.
        WRITE_LOG_INFO("end UpdateShowList");
        WRITE_LOG_INFO("end UpdateListData(page:%d, sort:%d, col:%d, content:%s)", page, sort, col,
                       text.c_str());
    }
}

void CBridgeDlg::LogUpdateShowList() { WRITE_LOG_INFO("start UpdateShowList"); }

void CBridgeDlg::OnGridClick(int row, int col) {
    CListPageDlg::OnGridClick(row, col);
    // A click in row 0, or outside the Operate column, stops after the base handling.
    if (row == 0 || col != COL_OPERATE) return;
    // Offline rows show no picture, but the cell still opens the wizard.
    m_selected = MakeSelectEntry(m_pGrid->GetItemText(row, COL_IP).toStdString(),
                                 m_pGrid->GetItemText(row, COL_MAC).toStdString(),
                                 ApTypeFromText(m_pGrid->GetItemText(row, COL_TYPE).toStdString()));
    // The previous wizard is kept after its run so Wizard() can reach it; it is destroyed here
    // before a new one is made.
    m_pWizard.reset();
    if (m_services.SetAutoRefresh) m_services.SetAutoRefresh(false);
    ap_info_stu record{};
    // The record starts zeroed, so without a store the mode-switch check sees a zero
    // mode_btn_status.
    if (m_services.store) m_services.store->GetApInfo(m_selected.Mac(), record);
    if (!ModeSwitchAllowsBridge(record.mode_btn_status)) {
        if (m_services.Warning) m_services.Warning(TrText(kModeSwitchMessage));
    } else {
        m_pWizard = std::make_unique<CBridgeConfigDlg>(record, m_selected, m_services, this);
        m_runWizard(*m_pWizard);
    }
    // Auto-refresh comes back on, and the delayed refresh starts, both after the wizard ran and
    // after the warning was shown.
    if (m_services.SetAutoRefresh) m_services.SetAutoRefresh(true);
    m_refreshTimer.start();
}

void CBridgeDlg::OnTimer(int timerId) {
    if (timerId != TIMER_REFRESH) return;
    m_refreshTimer.stop();
    RefreshPage();
}
