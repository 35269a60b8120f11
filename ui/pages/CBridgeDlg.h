#pragma once
// The Bridge page: the stored devices, each online row with a bridge picture that opens the
// bridge wizard for that device. The list is sorted by status too. While the wizard is open
// the container's automatic refresh is off; two seconds after it closes the page refreshes
// once, so the device's answer ("Bridge success" / "Bridge fail") shows.

#include <QTimer>
#include <functional>
#include <memory>

#include "ui/pages/CListPageDlg.h"

class CBridgeConfigDlg;

class CBridgeDlg : public CListPageDlg {
    Q_OBJECT
  public:
    static constexpr int TIMER_REFRESH = 1000;
    static constexpr int kRefreshAfterWizardMs = 2000;
    enum Col {
        COL_SERIAL = 0,
        COL_TYPE = 2,
        COL_IP = 3,
        COL_MAC = 4,
        COL_STATUS = 9,
        COL_OPERATE = 10
    };

    explicit CBridgeDlg(QWidget* parent, PageServices services = PageServices::Default());
    ~CBridgeDlg() override;

    void OnGridClick(int row, int col) override;
    void OnTimer(int timerId);

    // The device of the last Operate click.
    const select_ap_entry& SelectedDevice() const { return m_selected; }
    CBridgeConfigDlg* Wizard() const { return m_pWizard.get(); }
    const QTimer& RefreshTimer() const { return m_refreshTimer; }

    // Runs the wizard; modal by default. Tests drive the wizard from here instead.
    std::function<int(CBridgeConfigDlg&)> m_runWizard;

  protected:
    void FillRow(int row, const ap_info_stu& record, bool pending) override;
    void LogListCall(bool start, int page, int sort, int col, const QString& content) override;
    void LogUpdateShowList() override;

  private:
    select_ap_entry m_selected{};
    std::unique_ptr<CBridgeConfigDlg> m_pWizard;
    QTimer m_refreshTimer;
};
