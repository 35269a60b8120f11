#pragma once
// The bridge wizard: site survey, security, addresses, finish. Save sends the 328-byte bridge
// order to the device from a worker and ends the wizard; Close ends it at any step without
// sending. Either way the stored survey entries are deleted.

#include <array>

#include "ui/controls/CTDialog.h"
#include "ui/pages/PageServices.h"
#include "ui/pages/PageWorker.h"
#include "ui/pages/SelectionEntry.h"

class CBridgeFinishDlg;
class CBridgeIPSetDlg;
class CBridgeSearcgAPDlg;
class CBridgeSecureDlg;
class CTButtonPicture;
class CTStatic;

class CBridgeConfigDlg : public CTDialog {
    Q_OBJECT
  public:
    enum Step { STEP_SURVEY = 0, STEP_SECURITY, STEP_IP, STEP_FINISH };

    // record: a copy of the device's record; target: the device as the Bridge page selected it.
    CBridgeConfigDlg(const ap_info_stu& record, const select_ap_entry& target,
                     PageServices services, QWidget* parent = nullptr);
    ~CBridgeConfigDlg() override;

    void OnNext();
    void OnBack();
    void OnClose();

    int CurrentStep() const { return m_nStep; }
    CTButtonPicture* NextButton() const { return m_pNext; }
    CTButtonPicture* BackButton() const { return m_pBack; }
    CTButtonPicture* CloseButton() const { return m_pClose; }
    CBridgeSearcgAPDlg* SurveyPage() const { return m_pSurvey; }
    CBridgeSecureDlg* SecurityPage() const { return m_pSecure; }
    CBridgeIPSetDlg* IpPage() const { return m_pIp; }
    CBridgeFinishDlg* FinishPage() const { return m_pFinish; }
    // Waits for the survey and send workers (tests).
    void JoinWorkers();

    // Worker procedures: the survey request and the bridge order.
    static int SearchApThreadFunc(const PageServices& services, const select_ap_entry& target);
    static int SetBridgeThreadFunc(CBridgeConfigDlg* dlg);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowStep(int step);
    void StartSend();

    ap_info_stu m_record;
    select_ap_entry m_target;
    PageServices m_services;
    config_bridge m_security{};
    ip_block m_ip{};
    int m_nStep = STEP_SURVEY;
    bool m_bScanStarted = false;

    CTStatic* m_pTitleBand;
    CTStatic* m_pTitle;
    CTButtonPicture* m_pClose;
    CTButtonPicture* m_pBack;
    CTButtonPicture* m_pNext;
    CBridgeSearcgAPDlg* m_pSurvey;
    CBridgeSecureDlg* m_pSecure;
    CBridgeIPSetDlg* m_pIp;
    CBridgeFinishDlg* m_pFinish;
    CPageWorker m_surveyWorker;
    CPageWorker m_sendWorker;
};
