#pragma once
// The Management page: the stored devices with their main wireless settings and a
// configuration picture per row, which opens the device configuration dialog for that device.
// The page owns the dialog's sender: a newer Save stops a sender still running.

#include <QTimer>

#include "actions/DeviceConfig.h"
#include "ui/pages/CListPageDlg.h"
#include "ui/pages/PageWorker.h"

class CManagementDlg : public CListPageDlg {
    Q_OBJECT
  public:
    static constexpr int TIMER_REFRESH = 1000;
    enum Col { COL_SERIAL = 0, COL_TYPE = 2, COL_IP = 3, COL_MAC = 4, COL_OPERATE = 10 };

    explicit CManagementDlg(QWidget* parent, PageServices services = PageServices::Default());

    void OnGridClick(int row, int col) override;
    // The device configuration dialog of one device, modal, with this page's sender; one
    // refresh 2 s after it closes. The Operate column and the Device map open it here.
    void OpenConfigDialog(const select_ap_entry& device);
    void OnTimer(int timerId);

    // The device of the last Operate click.
    const select_ap_entry& ConfigTarget() const { return m_configTarget; }
    // What the last Save of the configuration dialog handed to the sender.
    const PendingConfig& LastConfig() const { return m_pendingConfig; }
    // Waits for the configuration sender to finish its pass.
    void JoinConfigSender() { m_configSender.Join(); }

  protected:
    void FillRow(int row, const ap_info_stu& record, bool pending) override;

  private:
    select_ap_entry m_configTarget{};
    PendingConfig m_pendingConfig;
    QTimer m_refreshTimer;
    CPageWorker m_configSender;
};
