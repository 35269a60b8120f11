#pragma once
// The Management page: the stored devices with their main wireless settings and a
// configuration picture per row, which opens the device configuration dialog for that device.
// Ticked devices can be saved to a backup file, get their own settings back from one, or get
// the settings of another device (stored, or saved in a backup file) after a preview.
// The page owns the configuration sender that both dialogs hand their Save to: a newer Save
// stops a sender still running.

#include <QTimer>

#include "actions/DeviceConfig.h"
#include "actions/FleetSettings.h"
#include "ui/dialogs/CCopySettingsDlg.h"
#include "ui/pages/CListPageDlg.h"
#include "ui/pages/PageWorker.h"

class CManagementDlg : public CListPageDlg {
    Q_OBJECT
  public:
    static constexpr int TIMER_REFRESH = 1000;
    enum Col {
        COL_CHECK = 0,
        COL_SERIAL = 1,
        COL_TYPE = 3,
        COL_IP = 4,
        COL_MAC = 5,
        COL_POWER = 10,
        COL_OPERATE = 11
    };

    explicit CManagementDlg(QWidget* parent, PageServices services = PageServices::Default());

    void OnGridClick(int row, int col) override;
    // The device configuration dialog of one device, modal, with this page's sender; one
    // refresh 2 s after it closes. The Operate column and the Device map open it here.
    void OpenConfigDialog(const select_ap_entry& device);
    void OnTimer(int timerId);

    // The ticked devices' settings into a backup file (0600) the operator names.
    void OnBackup();
    // A backup file the operator chooses, previewed for the ticked devices.
    void OnRestore();
    // Another device's settings, previewed for the ticked devices.
    void OnCopySettings();

    CTButtonPicture* BackupButton() const { return m_pBackup; }
    CTButtonPicture* RestoreButton() const { return m_pRestore; }
    CTButtonPicture* CopyButton() const { return m_pCopy; }

    // The device of the last Operate click.
    const select_ap_entry& ConfigTarget() const { return m_configTarget; }
    // What the last Save of the configuration dialog handed to the sender.
    const PendingConfig& LastConfig() const { return m_pendingConfig; }
    // What the last Save of the copy or restore preview handed to the sender.
    const FleetPlan& LastFleetPlan() const { return m_fleetPlan; }
    // Waits for the configuration sender to finish its pass.
    void JoinConfigSender() { m_configSender.Join(); }

  protected:
    void FillRow(int row, const ap_info_stu& record, bool pending) override;

  private:
    // The stored records of the ticked devices, in row order.
    std::vector<ap_info_stu> TickedRecords();
    ConfigTransport Transport() const;
    IpListSource StoredIps() const;
    // What the copy and restore previews use: this page's sender among them.
    CCopySettingsDlg::Services PreviewServices();
    // A dialog of this page, modal, without automatic refresh under it; one refresh 2 s after.
    void RunModal(QDialog& dialog);

    select_ap_entry m_configTarget{};
    PendingConfig m_pendingConfig;
    FleetPlan m_fleetPlan;
    QTimer m_refreshTimer;
    CPageWorker m_configSender;
    CTButtonPicture* m_pBackup = nullptr;
    CTButtonPicture* m_pRestore = nullptr;
    CTButtonPicture* m_pCopy = nullptr;
};
