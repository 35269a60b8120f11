#pragma once
// The wizard's first step: the networks the device hears. A scan starts when the page opens and
// on its refresh button; the list is filled from the store when the device's answer is complete
// or 30 seconds have passed. One row at most carries the mark; the wizard's Next follows it.

#include <QTimer>
#include <functional>
#include <vector>

#include "actions/SiteSurvey.h"
#include "ui/dialogs/bridge/BridgeLook.h"

class CGridCtrl;
class CSqlManagement;
class CTButtonPicture;
class CTPicture;
class CTStatic;

class CBridgeSearcgAPDlg : public CBridgePage {
    Q_OBJECT
  public:
    static constexpr int TIMER_SCAN = 1000;
    enum Col { COL_SELECT = 0, COL_SSID, COL_CHANNEL, COL_MAC, COL_SECURE, COL_SIGNAL };

    // io: clearing the stored entries, the survey request (sent from a worker by the caller)
    // and the engine's flag. The store gives the entries to list.
    CBridgeSearcgAPDlg(QWidget* parent, SurveyIo io, CSqlManagement* store);

    // Clears the list, shows the busy look, clears the entries, sends, and ticks once a second.
    void StartScan();
    void OnTimer(int timerId);
    void FillGrid();
    void OnGridClick(int row, int col);

    // MAC text of the marked row (the last one from the top), or empty.
    QString MarkedMac() const;
    bool IsScanning() const { return m_survey.Running(); }
    int Ticks() const { return m_survey.Ticks(); }

    CGridCtrl* Grid() const { return m_pGrid; }
    CTButtonPicture* RefreshButton() const { return m_pRefresh; }
    CTStatic* ScanningLabel() const { return m_pScanning; }
    CTPicture* BusyPicture() const { return m_pBusy; }
    QTimer& ScanTimer() { return m_timer; }

  signals:
    // A scan started (the wizard disables Next) or the mark changed.
    void ScanStarted();
    void MarkChanged(bool marked);

  private:
    void ShowBusy(bool busy);
    void FitColumns(const std::vector<QString>& captions);

    CSqlManagement* m_pStore;
    CSiteSurvey m_survey;
    QTimer m_timer;
    int m_nSortColumn = COL_SSID;
    bool m_bAscending = true;
    CGridCtrl* m_pGrid = nullptr;
    CTButtonPicture* m_pRefresh = nullptr;
    CTStatic* m_pTitle = nullptr;
    CTStatic* m_pScanning = nullptr;
    CTPicture* m_pBusy = nullptr;
};
