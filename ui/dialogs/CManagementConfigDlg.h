#pragma once
// The device configuration dialog: one device's wireless, IP, VLAN and scheduled-reboot pages
// behind four tab buttons, with Save and Cancel. Save asks the action layer whether the pages'
// inputs pass and what they change, shows the first failed check, and otherwise hands the
// result to the Management page's sender and waits as the change needs.

#include <array>
#include <functional>

#include "actions/DeviceConfig.h"
#include "ui/controls/CTDialog.h"

class CTButtonPicture;
class CTStatic;
class CWirelessSetDlg;
class CIPSetDlg;
class CVlanDlg;
class CTimeRebootDlg;

class CManagementConfigDlg : public CTDialog {
    Q_OBJECT
  public:
    enum Tab { TAB_WIRELESS = 0, TAB_IP, TAB_VLAN, TAB_REBOOT };

    // What the dialog asks of the program around it.
    struct Services {
        IpListSource stored_ips;  // every stored device's address (the in-use check)
        IpListSource own_ips;     // the PC's own addresses, which no device may take
        std::function<void(MessageKind kind, const QString& text)> message;
        std::function<void(int seconds, bool rediscover, int rounds)> run_wait;
        std::function<void(const PendingConfig& pending)> start_sender;
    };

    // `pending` carries the target (address, MAC, type) in and the Save's result out.
    CManagementConfigDlg(const ap_info_stu& record, PendingConfig& pending, Services services,
                         QWidget* parent = nullptr);

    void ShowTab(Tab tab);
    Tab CurrentTab() const { return m_tab; }
    void OnSave();

    CTButtonPicture* TabButton(Tab tab) const { return m_tabs[tab]; }
    CTButtonPicture* SaveButton() const { return m_pSave; }
    CTButtonPicture* CancelButton() const { return m_pCancel; }
    CTButtonPicture* CloseButton() const { return m_pClose; }
    CWirelessSetDlg* WirelessPage() const { return m_pWireless; }
    CIPSetDlg* IpPage() const { return m_pIp; }
    CVlanDlg* VlanPage() const { return m_pVlan; }
    CTimeRebootDlg* RebootPage() const { return m_pReboot; }
    QWidget* Page(Tab tab) const;

  private:
    const ap_info_stu m_record;
    PendingConfig& m_pending;
    Services m_services;
    Tab m_tab = TAB_WIRELESS;

    CTStatic* m_pTitleBand;
    CTStatic* m_pTitle;
    CTButtonPicture* m_pClose;
    std::array<CTButtonPicture*, 4> m_tabs{};
    CTButtonPicture* m_pSave;
    CTButtonPicture* m_pCancel;
    CWirelessSetDlg* m_pWireless;
    CIPSetDlg* m_pIp;
    CVlanDlg* m_pVlan;
    CTimeRebootDlg* m_pReboot;
};
