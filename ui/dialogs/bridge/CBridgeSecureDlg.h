#pragma once
// The wizard's security step: SSID, channel, bandwidth (some device types), security mode,
// cipher and key, or the WEP keys. It starts from the chosen network's values each time the
// wizard moves on from the survey, and checks and fills the order's security part on Next.

#include <functional>

#include "actions/BridgeSetup.h"
#include "ui/dialogs/bridge/BridgeLook.h"

class CBridgeWepDlg;
class CTStatic;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CBridgeSecureDlg : public CBridgePage {
    Q_OBJECT
  public:
    explicit CBridgeSecureDlg(QWidget* parent);

    // The device's values and the chosen network.
    void Init(const BridgeDevice& device, const config_otherwl_basic& entry);
    // The checks in order; on success `block` holds the security part. On failure the message
    // has been shown through `warn` and the block is cleared.
    bool CheckAndFill(config_bridge& block, const std::function<void(const QString&)>& warn);
    // What the fields hold now.
    BridgeSecurityForm Form() const;
    // The mode rule for the security list's entry `mode`.
    void ApplyMode(int mode);

    QLineEdit* SsidEdit() const { return m_pSsid; }
    QComboBox* ChannelCombo() const { return m_pChannel; }
    QComboBox* BandwidthCombo() const { return m_pBandwidth; }
    QComboBox* SecurityCombo() const { return m_pSecurity; }
    QRadioButton* CipherRadio(int cipher) const { return m_pCipher[cipher]; }
    QLineEdit* KeyEdit() const { return m_pKey; }
    QLineEdit* KeyIntervalEdit() const { return m_pInterval; }
    CBridgeWepDlg* WepPage() const { return m_pWep; }
    const config_bridge& LastBlock() const { return m_lastBlock; }

  private:
    void FillChannels(int bandwidth);
    int SelectedCipher() const;

    BridgeDevice m_device;
    config_otherwl_basic m_entry{};
    config_bridge m_lastBlock{};
    QLineEdit* m_pSsid;
    QComboBox* m_pChannel;
    CTStatic* m_pBandwidthLabel;
    QComboBox* m_pBandwidth;
    QComboBox* m_pSecurity;
    CTStatic* m_pCipherLabel;
    QRadioButton* m_pCipher[3];
    CTStatic* m_pKeyLabel;
    QLineEdit* m_pKey;
    CTStatic* m_pIntervalLabel;
    QLineEdit* m_pInterval;
    CBridgeWepDlg* m_pWep;
};
