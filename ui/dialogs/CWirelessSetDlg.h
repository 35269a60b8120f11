#pragma once
// The wireless page of the device configuration dialog: SSID and its hiding, country, network
// mode, bandwidth, channel, extension channel, power, DFS and security. The drop-downs depend
// on each other through the channel plan; the WEP and RADIUS sub-pages sit where the PSK fields
// are and show for their security modes.

#include <map>

#include "actions/WirelessModel.h"
#include "ui/dialogs/CConfigPage.h"

class CTStatic;
class CWepDlg;
class CWpaDlg;

class CWirelessSetDlg : public CConfigPage {
    Q_OBJECT
  public:
    CWirelessSetDlg(const ap_info_stu& record, QWidget* parent);

    // The page's values: the model with the typed texts taken over.
    WirelessInput Input();
    const WirelessModel& Model() const { return m_model; }
    // The label of a field marked as changed before Save (the field's name as the model gives it).
    bool MarkedChanged(const std::string& field) const;
    // Puts the focus where a failed check asks for it.
    void FocusFor(const CheckResult& check);

    QLineEdit* SsidEdit() const { return m_pSsid; }
    QCheckBox* HideBox() const { return m_pHide; }
    QCheckBox* DfsBox() const { return m_pDfs; }
    QComboBox* CountryCombo() const { return m_pCountry; }
    QComboBox* ModeCombo() const { return m_pMode; }
    QComboBox* BandwidthCombo() const { return m_pBandwidth; }
    QComboBox* ChannelCombo() const { return m_pChannel; }
    QComboBox* ExtensionCombo() const { return m_pExtension; }
    QComboBox* SecurityCombo() const { return m_pSecurity; }
    QLineEdit* PowerEdit() const { return m_pPower; }
    QLineEdit* KeyEdit() const { return m_pKey; }
    QLineEdit* IntervalEdit() const { return m_pInterval; }
    QRadioButton* CipherRadio(int code) const { return m_cipher[code]; }
    CWepDlg* WepPage() const { return m_pWep; }
    CWpaDlg* RadiusPage() const { return m_pWpa; }

  private:
    // Shows the model: every list, its selection, what is enabled and shown, what changed.
    void Sync();
    void MarkChanges();
    void TakeTexts();
    void Apply(SetResult result);

    WirelessModel m_model;
    // Labels by the field names of the model's changes, and their own texts.
    std::map<std::string, std::pair<CTStatic*, QString>> m_fieldLabels;

    QLineEdit* m_pSsid;
    QCheckBox* m_pHide;
    CTStatic* m_pDfsLabel;
    QCheckBox* m_pDfs;
    QComboBox* m_pCountry;
    QComboBox* m_pMode;
    QComboBox* m_pBandwidth;
    QComboBox* m_pChannel;
    QComboBox* m_pExtension;
    QLineEdit* m_pPower;
    CTStatic* m_pPowerRange;
    QComboBox* m_pSecurity;
    std::array<QRadioButton*, 3> m_cipher{};
    QLineEdit* m_pKey;
    QLineEdit* m_pInterval;
    std::vector<QWidget*> m_pskLabels;
    CWepDlg* m_pWep;
    CWpaDlg* m_pWpa;
};
