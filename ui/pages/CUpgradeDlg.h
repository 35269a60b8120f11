#pragma once
// The Upgrade page: lists the stored devices (no pending ones, no automatic refresh) and hands
// up to ten ticked devices to the upgrade dialog; afterwards it searches for them again and
// refreshes once.

#include <QTimer>
#include <functional>
#include <vector>

#include "actions/FirmwareUpgrade.h"
#include "ui/pages/CListPageDlg.h"

class CUpgradeDlg : public CListPageDlg {
    Q_OBJECT
  public:
    static constexpr int TIMER_REFRESH = 1000;
    static constexpr int kUpgradeButtonId = 1006;
    enum Col {
        COL_CHECK = 0,
        COL_SERIAL = 1,
        COL_NAME = 2,
        COL_TYPE = 3,
        COL_IP = 4,
        COL_MAC = 5,
        COL_VERSION = 8,
        COL_STATUS = 9
    };

    // Runs the upgrade dialog modally for the picked devices.
    using DialogRunner = std::function<void(CUpgradeDlg& page, const std::vector<UpgradeTarget>&)>;

    explicit CUpgradeDlg(QWidget* parent, PageServices services = PageServices::Default());
    ~CUpgradeDlg() override;

    void OnUpgradeButton();
    void OnTimer(int timerId);
    // Writes a status into the status column of the device's row (the dialog's status timer).
    void ShowDeviceStatus(const std::string& mac, int status);

    void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    CTButtonPicture* UpgradeButton() const { return m_pUpgrade; }
    const QTimer& RefreshTimer() const { return m_refreshTimer; }

  private:
    CTButtonPicture* m_pUpgrade = nullptr;
    QTimer m_refreshTimer;
    DialogRunner m_runDialog;
};
