/*
 * Runs the shared command page. The action button stores the checked rows, asks for confirmation,
 * and starts a worker that sends the page's request to each selected device through
 * SendLinkedAccessPointsFirst. While the services' waiting dialog runs, the status timer rewrites
 * the selected devices' status cells each second from the store. After the wait, a discovery
 * broadcast goes out and a one-shot timer refreshes the list a second later. The destructor stops
 * both timers and the worker, so no timeout or send outlives the page.
 */
#include "ui/pages/CDeviceCommandDlg.h"

#include "app/Language.h"
#include "common/ValueTables.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"

CDeviceCommandDlg::CDeviceCommandDlg(QWidget* parent, const Kind& kind, std::vector<Column> columns,
                                     PageServices services)
    : CListPageDlg(parent, kind.pageId, std::move(columns), COL_IP, std::move(services)),
      m_kind(kind) {
    // Slot 0 puts the button at the leftmost action position.
    m_pAction = AddActionButton(kind.button, 0);
    connect(m_pAction, &QAbstractButton::clicked, this, &CDeviceCommandDlg::OnActionButton);
    m_pGrid->SetHandColumns({COL_CHECK});

    // This timer repeats every second, but it runs only between the start and stop around RunWait
    // in OnActionButton.
    m_statusTimer.setInterval(1000);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_STATUS); });
    // Single-shot, so each action ends in exactly one refresh.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(1000);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_REFRESH); });
}

CDeviceCommandDlg::~CDeviceCommandDlg() {
    m_statusTimer.stop();
    m_refreshTimer.stop();
    // The timers stop first, so no timeout reaches OnTimer while the worker is being stopped.
    m_commandWorker.Stop();
}

void CDeviceCommandDlg::FillRow(int row, const ap_info_stu& record, bool pending) {
    CListPageDlg::FillRow(row, record, pending);
    // Any status other than offline, including unknown codes, gets the online text colour.
    if (record.ap_status != kStatusOffline)
        m_pGrid->SetItemFgColour(row, m_kind.statusColumn,
                                 ToQColor(theApp.m_settings.TextOnlineColor));
}

void CDeviceCommandDlg::SendCommands(std::stop_token stop, std::vector<select_ap_entry> left,
                                     uint16_t request, const PageServices& services) {
    // Without a multicast sender nothing is sent, and the worker ends at once.
    if (!services.SendPacketMutilcast) return;
    CPageLink link(services);
    SendLinkedAccessPointsFirst(
        left.size(),
        [&](std::size_t i) {
            // Device i counts as linked when the store reports a bridged station on its MAC.
            // Without a store, every device counts as unlinked.
            return services.store && services.store->HasBridgedStation(left[i].Mac());
        },
        [&](std::size_t i) {
            // A stop request is checked before each send. It returns false instead of sending to
            // device i.
            if (stop.stop_requested()) return false;
            link.Send(left[i].Ip(), request, {}, left[i].Mac(), true);
            return true;
        },
        [&](int ms) { return CPageWorker::SleepFor(stop, std::chrono::milliseconds(ms)); });
}

void CDeviceCommandDlg::OnActionButton() {
    // Kept in a member so OnTimer polls exactly the devices this action was sent to.
    m_selection = CheckedRows();
    if (m_selection.empty()) {
        if (m_services.Warning) m_services.Warning(TrText("Please select the devices!"));
        return;
    }
    if (!m_services.Confirm || !m_services.Confirm(TrText(m_kind.confirmation))) return;

    // The lambda captures copies of the selection, request and services, so the worker never reads
    // the page's members while the UI thread changes them.
    m_commandWorker.Start([selection = m_selection, request = m_kind.request,
                           services = m_services](std::stop_token stop) {
        SendCommands(stop, selection, request, services);
    });
    m_statusTimer.start();
    // RunWait decides how long the status timer runs. Without it, the timer starts and stops
    // immediately.
    if (m_services.RunWait) m_services.RunWait(kWaitSeconds, true, m_kind.rounds);
    m_statusTimer.stop();
    // Asks the devices to report again, so the refresh a second later shows their new state.
    if (m_services.SendDiscoverBroadcast) m_services.SendDiscoverBroadcast();
    m_refreshTimer.start();
}

void CDeviceCommandDlg::OnTimer(int timerId) {
    if (timerId == TIMER_STATUS) {
        if (!m_services.store) return;
        const QColor online = ToQColor(theApp.m_settings.TextOnlineColor);
        for (const select_ap_entry& e : m_selection) {
            const int status = m_services.store->GetApStatus(e.Mac());
            const QString text = QString::fromStdString(
                GetStatusText(status, [](const std::string& s) { return TranslateText(s); }));
            const QString mac = QString::fromStdString(e.Mac());
            // Row 0 is the header. Every row showing this MAC is updated, duplicates included.
            for (int r = 1; r <= m_pGrid->GetRowCount(); ++r) {
                if (m_pGrid->GetItemText(r, COL_MAC) != mac) continue;
                m_pGrid->SetItemText(r, m_kind.statusColumn, text);
                m_pGrid->SetItemFgColour(r, m_kind.statusColumn, online);
            }
        }
        // One repaint after all the cells are written.
        m_pGrid->viewport()->update();
    } else if (timerId == TIMER_REFRESH) {
        m_refreshTimer.stop();
        RefreshPage();
    }
}
