#pragma once
// The Status page: every device, stored ones and those that answered discovery but have not
// sent their configuration yet (grey, filling free rows of the last page only); the 30-second
// search; renaming a device in place; opening a device's web page; and the three buttons that
// send new addresses, the transparent bridge or TDMA mode to every ticked device at once.
//
// Each kind of worker (rename, addresses, bridge, TDMA) runs at most once: a newer one asks the
// older to stop and joins it, and the page stops them all when it goes away. Workers get copies
// of the selection and request blocks, so a dialog may write the page's blocks at any time.

#include <QTimer>
#include <mutex>
#include <stop_token>
#include <string>

#include "actions/MultiDevice.h"
#include "actions/Search.h"
#include "common/ValueTables.h"
#include "ui/pages/CListPageDlg.h"
#include "ui/pages/PageWorker.h"

class CTPicture;

class CStatusDlg : public CListPageDlg {
    Q_OBJECT
  public:
    static constexpr int TIMER_SEARCH = 1000;
    // One refresh 2 s after a rename or a switch was sent.
    static constexpr int TIMER_RENAME_REFRESH = 2000;
    static constexpr int kSearchTicks = kSearchSeconds;
    static constexpr int kRenameRefreshMs = 2000;
    static constexpr int kPendingSerialData = kStatusPending;
    // The display name of the TDMA feature: column 11 and button 1006.
    static constexpr const char* kTdmaCaption = "TDMA";

    enum Col {
        COL_CHECK = 0,
        COL_SERIAL = 1,
        COL_NAME = 2,
        COL_TYPE = 3,
        COL_IP = 4,
        COL_MAC = 5,
        COL_TRANSPARENT = 10,
        COL_TDMA = 11,
        COL_OPERATE = 13,
    };

    explicit CStatusDlg(QWidget* parent, PageServices services = PageServices::Default());
    ~CStatusDlg() override;

    void OnSearchButton();
    void OnTimer(int timerId);
    void OnGridClick(int row, int col) override;
    void OnSetIpButton();
    void OnSetBridgeButton();
    void OnTdmaButton();

    bool IsSearching() const { return m_bSearching; }
    int SearchTicks() const { return m_nTicks; }
    CTButtonPicture* SetIpButton() const { return m_pSetIp; }
    CTButtonPicture* SetBridgeButton() const { return m_pSetBridge; }
    CTButtonPicture* TdmaButton() const { return m_pTdma; }
    CTPicture* WaitAnimation() const { return m_pWait; }
    const QTimer& SearchTimer() const { return m_searchTimer; }
    const QTimer& RenameTimer() const { return m_renameTimer; }
    // Waits for a running rename worker to finish (tests).
    void JoinRenameWorker() { m_renameWorker.Join(); }

    // The multi-device state: the last selection, the first selected device's address block
    // (the IP dialog's starting values), the range block and the switch block.
    const std::vector<select_ap_entry>& Selection() const { return m_selection; }
    const ip_block& IpBlock() const { return m_ipBlock; }
    const IpRangeInput& RangeBlock() const { return m_rangeBlock; }
    const Payload& SwitchBlock() const { return m_switchBlock; }
    // Wait for the running workers to finish (tests).
    void JoinIpWorker() { m_ipWorker.Join(); }
    void JoinBridgeWorker() { m_bridgeWorker.Join(); }
    void JoinTdmaWorker() { m_tdmaWorker.Join(); }

    // The workers' bodies: the IP-set requests of the range walk over `selection`, or the
    // switch block to each selected device.
    static void SetIpThreadFunc(std::stop_token stop, const std::vector<select_ap_entry>& selection,
                                const IpRangeInput& range, const PageServices& services);
    static void SetBridgeThreadFunc(std::stop_token stop,
                                    const std::vector<select_ap_entry>& selection,
                                    const Payload& block, const PageServices& services);
    static void SetTdmaThreadFunc(std::stop_token stop,
                                  const std::vector<select_ap_entry>& selection,
                                  const Payload& block, const PageServices& services);

  protected:
    std::vector<ap_info_stu> QueryPending(int page, int pageCount, int stored,
                                          int pageSize) override;
    void FillRow(int row, const ap_info_stu& record, bool pending) override;
    void LogUpdateListData() override;
    void LogUpdateShowList() override;

  private:
    struct RenameRequest {
        std::string oldName, newName, ip, mac;
    };

    void OnBeginEdit(int row, int col);
    void OnEndEdit(int row, int col);
    void EndSearch();
    // The ticked rows in row order; with `switchColumn` only those whose text there is not
    // "N/A".
    std::vector<select_ap_entry> SelectRows(int switchColumn = -1) const;
    // The first selected device's record (zeroed when it is no longer stored).
    ap_info_stu FirstSelectedRecord() const;
    void StartSwitchWorker(DeviceSwitch which, const Payload& block);

    bool m_bSearching = false;
    int m_nTicks = 0;
    QString m_oldName;
    RenameRequest m_rename;
    CPageWorker m_renameWorker;

    std::vector<select_ap_entry> m_selection;
    ip_block m_ipBlock{};
    IpRangeInput m_rangeBlock;
    Payload m_switchBlock = Payload(sizeof(switch_block), 0);
    CPageWorker m_ipWorker;
    CPageWorker m_bridgeWorker;
    CPageWorker m_tdmaWorker;

    CTButtonPicture* m_pSetIp = nullptr;
    CTButtonPicture* m_pSetBridge = nullptr;
    CTButtonPicture* m_pTdma = nullptr;
    CTPicture* m_pWait = nullptr;
    QTimer m_searchTimer;
    QTimer m_renameTimer;
};
