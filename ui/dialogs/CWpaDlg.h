#pragma once
// The RADIUS sub-page of the wireless page (security WPA and WPA2): cipher, server address and
// port, shared key and key update interval.

#include "actions/DeviceConfig.h"
#include "ui/dialogs/CConfigPage.h"

class CWpaDlg : public CConfigPage {
    Q_OBJECT
  public:
    CWpaDlg(const WirelessInput& device, QWidget* parent);

    void Read(WirelessInput& in) const;
    void SetControlsEnabled(bool enabled);

    QComboBox* CipherCombo() const { return m_pCipher; }
    CIpAddressEdit* ServerEdit() const { return m_pServer; }
    QLineEdit* PortEdit() const { return m_pPort; }
    QLineEdit* KeyEdit() const { return m_pKey; }
    QLineEdit* IntervalEdit() const { return m_pInterval; }

  private:
    QComboBox* m_pCipher;
    CIpAddressEdit* m_pServer;
    QLineEdit* m_pPort;
    QLineEdit* m_pKey;
    QLineEdit* m_pInterval;
};
