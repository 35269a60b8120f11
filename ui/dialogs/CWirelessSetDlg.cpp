#include "ui/dialogs/CWirelessSetDlg.h"

#include <QSignalBlocker>

#include "common/ValueTables.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/CWepDlg.h"
#include "ui/dialogs/CWpaDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

namespace {

Translator QtTranslator() {
    return [](const std::string& s) { return TrText(QString::fromStdString(s)).toStdString(); };
}

// The bandwidth texts shown translated ("Auto").
std::vector<Choice> ShownBandwidths(int rf_type, int ap_type, int network_mode) {
    std::vector<Choice> choices = BuildBandwidthChoices(rf_type, ap_type, network_mode);
    for (Choice& c : choices) c.text = QtTranslator()(c.text);
    return choices;
}

constexpr double kLabelW = 74, kLeftX = 4, kLeftCtl = 84, kRightX = 172, kRightCtl = 246;
constexpr double kCtlW = 82;

}  // namespace

CWirelessSetDlg::CWirelessSetDlg(const ap_info_stu& record, QWidget* parent)
    : CConfigPage(parent),
      m_record(record),
      m_type(record.ap_type),
      m_locks(WirelessLocksFor(record.work_mode)) {
    const WirelessInput device = WirelessInputFromRecord(record);

    Label(TrText("Wireless_ssid"), kLeftX, 6, kLabelW);
    m_pSsid = Edit(kLeftCtl, 6, kCtlW, 32);
    Label(TrText("Wireless_ssid_hide"), kRightX, 6, kLabelW);
    m_pHide = Check(TrText(""), kRightCtl, 6, 20);

    Label(TrText("Wireless_country"), kLeftX, 23, kLabelW);
    m_pCountry = Combo(kLeftCtl, 23, kCtlW);
    m_pDfsLabel = Label(TrText("DFS"), kRightX, 23, kLabelW);
    m_pDfs = Check(TrText(""), kRightCtl, 23, 20);

    Label(TrText("NetMode"), kLeftX, 40, kLabelW);
    m_pMode = Combo(kLeftCtl, 40, kCtlW);
    Label(TrText("BandWidth"), kRightX, 40, kLabelW);
    m_pBandwidth = Combo(kRightCtl, 40, kCtlW);

    Label(TrText("Wireless_channel"), kLeftX, 57, kLabelW);
    m_pChannel = Combo(kLeftCtl, 57, kCtlW);
    Label(TrText("ExpandChannel"), kRightX, 57, kLabelW);
    m_pExtension = Combo(kRightCtl, 57, kCtlW);

    Label(TrText("Wireless_power"), kLeftX, 74, kLabelW);
    m_pPower = Edit(kLeftCtl, 74, 40, 3, true);
    m_pPowerRange = new CTStatic(this);
    m_pPowerRange->setGeometry(DuRect(kLeftCtl + 44, 74, 50, 10));
    m_pPowerRange->setText(
        QStringLiteral("(%1-%2)").arg(record.tx_power_min).arg(record.tx_power_max));
    m_pPowerRange->SetStaticLook(StaticLook(theApp.m_settings));

    Label(TrText("Wireless_secureMode"), kLeftX, 91, kLabelW);
    m_pSecurity = Combo(kLeftCtl, 91, kCtlW + 20);

    m_pskLabels.push_back(Label(TrText("Wireless_AutoType"), kLeftX, 110, kLabelW));
    m_cipher[0] = Radio(TrText("AES"), kLeftCtl, 110, 40);
    m_cipher[1] = Radio(TrText("TKIP"), kLeftCtl + 44, 110, 40);
    m_cipher[2] = Radio(TrText("TKIP&&AES"), kLeftCtl + 88, 110, 60);
    m_pskLabels.push_back(Label(TrText("Wireless_Key"), kLeftX, 127, kLabelW));
    m_pKey = Edit(kLeftCtl, 127, 170, 64);
    m_pskLabels.push_back(Label(TrText("Wireless_Key_time"), kLeftX, 144, kLabelW));
    m_pInterval = Edit(kLeftCtl, 144, 50, 5, true);

    // The sub-pages take the place of the PSK fields.
    m_pWep = new CWepDlg(device, this);
    m_pWep->setGeometry(DuRect(0, 106, 340, 92));
    m_pWep->hide();
    m_pWpa = new CWpaDlg(device, this);
    m_pWpa->setGeometry(DuRect(0, 106, 340, 92));
    m_pWpa->hide();

    // Fill from the record.
    m_pDfs->setVisible(IsDfsType(m_type));
    m_pDfsLabel->setVisible(IsDfsType(m_type));
    m_pDfs->setChecked(record.wl_dfs == 1);
    m_pSsid->setText(QString::fromStdU16String(device.ssid));
    m_pHide->setChecked(device.hide_ssid);
    std::vector<Choice> countries;
    for (int row = 0; row < kCountryCount; ++row)
        countries.push_back(
            {TrText(QString::fromStdString(GetCountryName(row))).toStdString(), row});
    FillChoices(
        m_pCountry, countries,
        device.country_row == kNoCountry ? countries.size() : std::size_t(device.country_row));
    const auto modes = BuildNetworkModeChoices(record.rf_type, m_type, QtTranslator());
    FillChoices(m_pMode, modes, SelectChoice(modes, device.network_mode, 2));
    const auto security = BuildSecurityChoices(m_type);
    std::vector<Choice> shown;
    for (const Choice& c : security)
        shown.push_back({TrText(QString::fromStdString(c.text)).toStdString(), c.value});
    FillChoices(m_pSecurity, shown, SelectChoice(security, device.secure_mode));
    m_cipher[std::min(device.psk_cipher, 2)]->setChecked(true);
    m_pKey->setText(QString::fromStdU16String(device.psk_key));
    m_pInterval->setText(QString::fromStdU16String(device.psk_interval));
    m_pPower->setText(QString::fromStdU16String(device.tx_power));
    const auto bandwidths =
        ShownBandwidths(record.rf_type, m_type, SelectedValue(m_pMode, record.network_mode));
    FillChoices(m_pBandwidth, bandwidths, SelectChoice(bandwidths, record.bandwidth));
    const auto channels = BuildChannelChoices(
        SelectedValue(m_pCountry, kNoCountry), m_type, record.rf_type,
        SelectedValue(m_pBandwidth, record.bandwidth), DfsState(), QtTranslator());
    FillChoices(m_pChannel, channels, SelectChoice(channels, record.channel));
    RebuildExtensions(record.expand_channel);
    OnSecurityChanged();

    if (m_locks.all_but_power) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 m_pSsid, m_pKey, m_pInterval, m_pHide, m_pMode, m_pCountry, m_pChannel,
                 m_pExtension, m_pSecurity, m_cipher[0], m_cipher[1], m_cipher[2], m_pDfs,
                 m_pBandwidth})
            w->setEnabled(false);
        m_pWep->SetControlsEnabled(false);
        m_pWpa->SetControlsEnabled(false);
    }
    if (m_locks.channel) {
        m_pCountry->setEnabled(false);
        m_pChannel->setEnabled(false);
        m_pExtension->setEnabled(false);
    }
    if (IsDfsType(m_type)) m_pDfs->setEnabled(true);

    connect(m_pCountry, &QComboBox::currentIndexChanged, this, [this] { OnCountryChanged(); });
    connect(m_pMode, &QComboBox::currentIndexChanged, this, [this] { OnModeChanged(); });
    connect(m_pBandwidth, &QComboBox::currentIndexChanged, this, [this] { OnBandwidthChanged(); });
    connect(m_pChannel, &QComboBox::currentIndexChanged, this, [this] { OnChannelChanged(); });
    connect(m_pDfs, &QCheckBox::clicked, this, [this] { OnDfsClicked(); });
    connect(m_pSecurity, &QComboBox::currentIndexChanged, this, [this] { OnSecurityChanged(); });
}

bool CWirelessSetDlg::DfsState() const { return IsDfsType(m_type) && m_pDfs->isChecked(); }

void CWirelessSetDlg::RebuildBandwidths() {
    const int current = SelectedValue(m_pBandwidth, m_record.bandwidth);
    const auto choices =
        ShownBandwidths(m_record.rf_type, m_type, SelectedValue(m_pMode, m_record.network_mode));
    FillChoices(m_pBandwidth, choices, SelectChoice(choices, current));
}

void CWirelessSetDlg::RebuildChannels() {
    const int current = SelectedValue(m_pChannel, m_record.channel);
    const auto choices = BuildChannelChoices(
        SelectedValue(m_pCountry, kNoCountry), m_type, m_record.rf_type,
        SelectedValue(m_pBandwidth, m_record.bandwidth), DfsState(), QtTranslator());
    FillChoices(m_pChannel, choices, SelectChoice(choices, current));
}

void CWirelessSetDlg::RebuildExtensions(int expand_channel) {
    const auto choices = BuildExtensionChoices(
        SelectedValue(m_pChannel, m_record.channel), m_record.rf_type,
        SelectedValue(m_pMode, m_record.network_mode),
        SelectedValue(m_pBandwidth, m_record.bandwidth), std::size_t(m_pChannel->count()));
    FillChoices(m_pExtension, choices, SelectExtensionChoice(choices, expand_channel));
    m_pExtension->setEnabled(!choices.empty() && !m_locks.channel);
}

void CWirelessSetDlg::OnCountryChanged() {
    RebuildChannels();
    RebuildExtensions(2);
}

void CWirelessSetDlg::OnModeChanged() {
    RebuildBandwidths();
    if (m_record.work_mode == 6) return;
    RebuildChannels();
    RebuildExtensions(2);
}

void CWirelessSetDlg::OnBandwidthChanged() {
    if (m_locks.channel) return;  // Station, Universal Repeater and WISP keep their channel
    RebuildChannels();
    RebuildExtensions(2);
}

void CWirelessSetDlg::OnChannelChanged() { RebuildExtensions(2); }

void CWirelessSetDlg::OnDfsClicked() { RebuildChannels(); }

void CWirelessSetDlg::OnSecurityChanged() {
    const int code = SelectedValue(m_pSecurity, kSecureNone);
    const bool psk = code >= kSecureWpaPsk && code <= kSecureMixedPsk;
    for (QWidget* w : m_pskLabels) w->setVisible(psk);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pKey, m_pInterval, m_cipher[0], m_cipher[1],
                                                      m_cipher[2]}) {
        w->setVisible(psk);
        w->setEnabled(psk);
    }
    if (code == kSecureWpaPsk) {
        // WPA-PSK has no mixed cipher.
        if (m_cipher[2]->isChecked()) m_cipher[0]->setChecked(true);
        m_cipher[2]->setEnabled(false);
    }
    m_pWep->setVisible(code == kSecureWep);
    m_pWpa->setVisible(code == kSecureWpa || code == kSecureWpa2);
}

WirelessInput CWirelessSetDlg::Input() const {
    WirelessInput in = WirelessInputFromRecord(m_record);
    in.ssid = m_pSsid->text().toStdU16String();
    in.hide_ssid = m_pHide->isChecked();
    in.country_row = SelectedValue(m_pCountry, kNoCountry);
    in.network_mode = SelectedValue(m_pMode, m_record.network_mode);
    in.bandwidth = SelectedValue(m_pBandwidth, m_record.bandwidth);
    in.channel = SelectedValue(m_pChannel, m_record.channel);
    in.extension = SelectedValue(m_pExtension, 2);
    in.tx_power = m_pPower->text().toStdU16String();
    in.dfs_on = m_pDfs->isChecked();
    in.secure_mode = SelectedValue(m_pSecurity, kSecureNone);
    in.psk_cipher = m_cipher[0]->isChecked() ? 0 : m_cipher[1]->isChecked() ? 1 : 2;
    in.psk_key = m_pKey->text().toStdU16String();
    in.psk_interval = m_pInterval->text().toStdU16String();
    m_pWep->Read(in);
    m_pWpa->Read(in);
    return in;
}

void CWirelessSetDlg::FocusFor(const CheckResult& check) {
    switch (check.focus) {
        case CheckFocus::Ssid:
            m_pSsid->setFocus();
            break;
        case CheckFocus::TxPower:
            m_pPower->setFocus();
            break;
        case CheckFocus::PskKeyInterval:
            m_pInterval->setFocus();
            break;
        case CheckFocus::RadiusKeyInterval:
            m_pWpa->IntervalEdit()->setFocus();
            break;
        default:
            break;
    }
}
