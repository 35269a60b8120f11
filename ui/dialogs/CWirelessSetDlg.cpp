/*
 * Shows a WirelessModel on the wireless page. Each list choice, DFS click or cipher toggle is
 * applied to the model, and Sync then rebuilds every list, visibility and enabled state from the
 * model. Signals are blocked during the rebuild so it does not feed back. TakeTexts copies typed
 * texts and the WEP and WPA sub-pages into the model. MarkChanges stars the label of each field
 * the model reports as changed. Callers read the page through Input, which pulls the texts in
 * first.
 */
#include "ui/dialogs/CWirelessSetDlg.h"

#include <QSignalBlocker>
#include <algorithm>

#include "common/ValueTables.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/CWepDlg.h"
#include "ui/dialogs/CWpaDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

namespace {

// Wraps TrText as the std::string translator the model's list builders take.
Translator QtTranslator() {
    return [](const std::string& s) { return TrText(QString::fromStdString(s)).toStdString(); };
}

// Shown translated; the values stay the model's.
std::vector<Choice> Translated(std::vector<Choice> choices) {
    // Only the shown text is translated; each choice keeps its value.
    for (Choice& c : choices) c.text = QtTranslator()(c.text);
    return choices;
}

// The index to select: the value's choice, none (past the end) when the list lacks it.
std::size_t IndexOf(const std::vector<Choice>& choices, int value) {
    return SelectChoice(choices, value, choices.size());
}

// Two columns: left labels at x 4 with controls at 84, right labels at 172 with controls at 246.
// An 82-wide control ends at 328, inside the 340-wide page.
constexpr double kLabelW = 74, kLeftX = 4, kLeftCtl = 84, kRightX = 172, kRightCtl = 246;
constexpr double kCtlW = 82;

}  // namespace

CWirelessSetDlg::CWirelessSetDlg(const ap_info_stu& record, QWidget* parent)
    : CConfigPage(parent), m_model(record, WirelessModel::Start::Offered) {
    const WirelessInput& device = m_model.Input();
    // Each label is stored under its key name with its translated text. MarkChanges finds labels
    // by the model's FieldChange::field, so these names must match those strings for a star to
    // appear.
    auto field = [this](const char* name, const char* text, double x, double y) {
        const QString shown = TrText(text);
        CTStatic* label = Label(shown, x, y, kLabelW);
        m_fieldLabels[name] = {label, shown};
        return label;
    };

    field("ssid", "Wireless_ssid", kLeftX, 6);
    m_pSsid = Edit(kLeftCtl, 6, kCtlW, 32);
    field("hide ssid", "Wireless_ssid_hide", kRightX, 6);
    m_pHide = Check(TrText(""), kRightCtl, 6, 20);

    field("country", "Wireless_country", kLeftX, 23);
    m_pCountry = Combo(kLeftCtl, 23, kCtlW);
    m_pDfsLabel = field("dfs", "DFS", kRightX, 23);
    m_pDfs = Check(TrText(""), kRightCtl, 23, 20);

    field("network mode", "NetMode", kLeftX, 40);
    m_pMode = Combo(kLeftCtl, 40, kCtlW);
    field("bandwidth", "BandWidth", kRightX, 40);
    m_pBandwidth = Combo(kRightCtl, 40, kCtlW);

    field("channel", "Wireless_channel", kLeftX, 57);
    m_pChannel = Combo(kLeftCtl, 57, kCtlW);
    field("extension channel", "ExpandChannel", kRightX, 57);
    m_pExtension = Combo(kRightCtl, 57, kCtlW);

    field("power", "Wireless_power", kLeftX, 74);
    m_pPower = Edit(kLeftCtl, 74, 40, 3, true);
    m_pPowerRange = new CTStatic(this);
    m_pPowerRange->setGeometry(DuRect(kLeftCtl + 44, 74, 50, 10));
    // Shows the record's power limits. A minimum of 5 and a maximum of 27 give "(5-27)".
    m_pPowerRange->setText(
        QStringLiteral("(%1-%2)").arg(record.tx_power_min).arg(record.tx_power_max));
    m_pPowerRange->SetStaticLook(StaticLook(theApp.m_settings));

    field("security", "Wireless_secureMode", kLeftX, 91);
    m_pSecurity = Combo(kLeftCtl, 91, kCtlW + 20);

    // The three PSK labels are collected so Sync can hide them with the PSK controls.
    m_pskLabels.push_back(field("cipher", "Wireless_AutoType", kLeftX, 110));
    m_cipher[0] = Radio(TrText("AES"), kLeftCtl, 110, 40);
    m_cipher[1] = Radio(TrText("TKIP"), kLeftCtl + 44, 110, 40);
    // In Qt button text "&&" shows as a single "&".
    m_cipher[2] = Radio(TrText("TKIP&&AES"), kLeftCtl + 88, 110, 60);
    m_pskLabels.push_back(field("key", "Wireless_Key", kLeftX, 127));
    m_pKey = Edit(kLeftCtl, 127, 170, 64);
    m_pskLabels.push_back(field("key interval", "Wireless_Key_time", kLeftX, 144));
    m_pInterval = Edit(kLeftCtl, 144, 50, 5, true);

    // The sub-pages take the place of the PSK fields.
    m_pWep = new CWepDlg(device, this);
    // Both sub-pages cover the PSK rows (y 110 to 144). Sync shows at most one of PSK, WEP or WPA
    // by the model's security view.
    m_pWep->setGeometry(DuRect(0, 106, 340, 92));
    m_pWep->hide();
    m_pWpa = new CWpaDlg(device, this);
    m_pWpa->setGeometry(DuRect(0, 106, 340, 92));
    m_pWpa->hide();

    m_pSsid->setText(QString::fromStdU16String(device.ssid));
    m_pHide->setChecked(device.hide_ssid);
    m_pKey->setText(QString::fromStdU16String(device.psk_key));
    m_pInterval->setText(QString::fromStdU16String(device.psk_interval));
    m_pPower->setText(QString::fromStdU16String(device.tx_power));
    // The texts are set and Sync runs before any connection exists, so construction triggers no
    // handler.
    Sync();

    connect(m_pCountry, &QComboBox::currentIndexChanged, this,
            [this] { Apply(m_model.SetCountry(SelectedValue(m_pCountry, kNoCountry))); });
    connect(m_pMode, &QComboBox::currentIndexChanged, this, [this] {
        Apply(m_model.SetNetworkMode(SelectedValue(m_pMode, m_model.Input().network_mode)));
    });
    connect(m_pBandwidth, &QComboBox::currentIndexChanged, this, [this] {
        Apply(m_model.SetBandwidth(SelectedValue(m_pBandwidth, m_model.Input().bandwidth)));
    });
    connect(m_pChannel, &QComboBox::currentIndexChanged, this, [this] {
        Apply(m_model.SetChannel(SelectedValue(m_pChannel, m_model.Input().channel)));
    });
    connect(m_pExtension, &QComboBox::currentIndexChanged, this, [this] {
        Apply(m_model.SetExtension(SelectedValue(m_pExtension, m_model.Input().extension)));
    });
    connect(m_pDfs, &QCheckBox::clicked, this,
            [this] { Apply(m_model.SetDfs(m_pDfs->isChecked())); });
    connect(m_pSecurity, &QComboBox::currentIndexChanged, this, [this] {
        Apply(m_model.SetSecurity(SelectedValue(m_pSecurity, m_model.Input().secure_mode)));
    });
    // `toggled` fires for the radio turned off as well, so only the one turned on applies its
    // code.
    for (int code = 0; code < 3; ++code)
        connect(m_cipher[code], &QRadioButton::toggled, this, [this, code](bool on) {
            if (on) Apply(m_model.SetPskCipher(code));
        });
    // Typed texts count as changes as they are typed.
    for (QLineEdit* edit : {m_pSsid, m_pPower, m_pKey, m_pInterval})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            TakeTexts();
            MarkChanges();
        });
    // The hide flag is not applied on its own; TakeTexts copies it together with the texts.
    connect(m_pHide, &QCheckBox::clicked, this, [this] {
        TakeTexts();
        MarkChanges();
    });
}

// The SetResult is ignored; Sync reflects whatever the model now holds.
void CWirelessSetDlg::Apply(SetResult) {
    // A refused choice (one the lists do not hold) changes nothing; either way the controls
    // show the model again.
    Sync();
}

void CWirelessSetDlg::Sync() {
    const WirelessInput& in = m_model.Input();
    // Blocks the combos and radios so that FillChoices and setChecked do not re-enter Apply and
    // Sync. The DFS box needs no blocker, because setChecked does not emit `clicked`.
    const QSignalBlocker b1(m_pCountry), b2(m_pMode), b3(m_pBandwidth), b4(m_pChannel),
        b5(m_pExtension), b6(m_pSecurity), b7(m_cipher[0]), b8(m_cipher[1]), b9(m_cipher[2]);

    const auto countries = m_model.Countries(QtTranslator());
    FillChoices(m_pCountry, countries,
                in.country_row == kNoCountry ? countries.size() : std::size_t(in.country_row));
    const auto modes = m_model.NetworkModes(QtTranslator());
    FillChoices(m_pMode, modes, IndexOf(modes, in.network_mode));
    const auto bandwidths = m_model.Bandwidths(QtTranslator());
    FillChoices(m_pBandwidth, bandwidths, IndexOf(bandwidths, in.bandwidth));
    const auto channels = m_model.Channels(QtTranslator());
    FillChoices(m_pChannel, channels, IndexOf(channels, in.channel));
    const auto extensions = m_model.Extensions();
    FillChoices(m_pExtension, extensions, IndexOf(extensions, in.extension));
    const auto security = Translated(m_model.Securities());
    FillChoices(m_pSecurity, security, IndexOf(security, in.secure_mode));
    // Out-of-range cipher codes are clamped, so 5 selects TKIP&AES (index 2) and -1 selects AES.
    m_cipher[std::clamp(in.psk_cipher, 0, 2)]->setChecked(true);

    const SecurityView view = m_model.Security();
    for (QWidget* w : m_pskLabels) w->setVisible(view.psk);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pKey, m_pInterval, m_cipher[0], m_cipher[1],
                                                      m_cipher[2]})
        w->setVisible(view.psk);
    m_pWep->setVisible(view.wep);
    m_pWpa->setVisible(view.radius);
    m_pDfs->setVisible(m_model.DfsShown());
    m_pDfsLabel->setVisible(m_model.DfsShown());
    m_pDfs->setChecked(in.dfs_on);

    auto on = [this](WirelessField f) { return m_model.Editable(f); };
    m_pSsid->setEnabled(on(WirelessField::Ssid));
    m_pHide->setEnabled(on(WirelessField::HideSsid));
    m_pCountry->setEnabled(on(WirelessField::Country));
    m_pMode->setEnabled(on(WirelessField::NetworkMode));
    m_pBandwidth->setEnabled(on(WirelessField::Bandwidth));
    m_pChannel->setEnabled(on(WirelessField::Channel));
    // The extension combo is also locked when the model offers no extensions.
    m_pExtension->setEnabled(on(WirelessField::Extension) && !extensions.empty());
    m_pPower->setEnabled(on(WirelessField::Power));
    m_pDfs->setEnabled(on(WirelessField::Dfs));
    m_pSecurity->setEnabled(on(WirelessField::Security));
    m_pKey->setEnabled(view.psk && on(WirelessField::PskKey));
    m_pInterval->setEnabled(view.psk && on(WirelessField::PskInterval));
    m_cipher[0]->setEnabled(view.psk && on(WirelessField::PskCipher));
    m_cipher[1]->setEnabled(view.psk && on(WirelessField::PskCipher));
    // TKIP&AES follows `view.tkip_aes` rather than `view.psk`.
    m_cipher[2]->setEnabled(view.tkip_aes && on(WirelessField::PskCipher));
    m_pWep->SetControlsEnabled(on(WirelessField::Wep));
    m_pWpa->SetControlsEnabled(on(WirelessField::Radius));
    // Every rebuild refreshes the change stars.
    MarkChanges();
}

void CWirelessSetDlg::MarkChanges() {
    // Every label is reset first, so a field whose value returns to the device's loses its star
    // and tooltip.
    for (auto& [name, label] : m_fieldLabels) {
        label.first->setText(label.second);
        label.first->setToolTip(QString());
    }
    // What Save would change shows before Save, also where the lists moved a value the
    // device's plan no longer offers.
    for (const FieldChange& f : m_model.Changes()) {
        const auto it = m_fieldLabels.find(f.field);
        if (it == m_fieldLabels.end()) continue;
        it->second.first->setText(it->second.second + QStringLiteral(" *"));
        // The tooltip shows the device's value only when the model gives one.
        if (!f.from.empty())
            it->second.first->setToolTip(TrText("Device: %1").arg(QString::fromStdString(f.from)));
    }
}

// True when the label carries the star, that is, when its text differs from the stored translated
// text.
bool CWirelessSetDlg::MarkedChanged(const std::string& field) const {
    const auto it = m_fieldLabels.find(field);
    return it != m_fieldLabels.end() && it->second.first->text() != it->second.second;
}

void CWirelessSetDlg::TakeTexts() {
    m_model.SetSsid(m_pSsid->text().toStdU16String());
    m_model.SetHideSsid(m_pHide->isChecked());
    m_model.SetPower(m_pPower->text().toStdU16String());
    m_model.SetPskKey(m_pKey->text().toStdU16String());
    m_model.SetPskInterval(m_pInterval->text().toStdU16String());
    // Starts from a copy of the model's input, so values the sub-pages do not write keep the
    // model's. Each sub-page field is then passed back through its own setter.
    WirelessInput sub = m_model.Input();
    m_pWep->Read(sub);
    m_pWpa->Read(sub);
    m_model.SetWepAuth(sub.wep_auth);
    m_model.SetWepKeyIndex(sub.wep_key_index);
    for (int i = 0; i < 4; ++i) {
        m_model.SetWepKey(i, sub.wep_key[i]);
        m_model.SetWepFormat(i, sub.wep_hex[i]);
    }
    m_model.SetRadiusCipher(sub.radius_cipher);
    m_model.SetRadiusServer(sub.radius_server);
    m_model.SetRadiusPort(sub.radius_port);
    m_model.SetRadiusKey(sub.radius_key);
    m_model.SetRadiusInterval(sub.radius_interval);
}

// Not const, because it first copies the typed texts into the model.
WirelessInput CWirelessSetDlg::Input() {
    TakeTexts();
    return m_model.Input();
}

// Focus kinds not listed, including every WEP field, leave the focus unchanged.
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
