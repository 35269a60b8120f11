/*
 * Edits the security part of a bridge order for the network chosen in the survey. The constructor
 * builds SSID, channel, bandwidth, security mode, three cipher radios, a key and a hidden interval
 * field, with the WEP page placed over the cipher row. Init loads a device and a survey entry, and
 * the mode combo drives ApplyMode, which decides which controls are visible. Form collects the
 * fields, and CheckAndFill validates them into a config_bridge, remembering the last good block.
 */
#include "ui/dialogs/bridge/CBridgeSecureDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "actions/SiteSurvey.h"
#include "app/Language.h"
#include "platform/Log.h"
#include "ui/controls/CTPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/bridge/CBridgeWepDlg.h"
#include "ui/main/CApplicationApp.h"

namespace {

// Signals are blocked while refilling, so clearing and adding items never fires the bandwidth or
// security handlers; choice texts are translated only when asked, as for the security modes.
void FillCombo(QComboBox* combo, const std::vector<Choice>& choices, bool translate = false) {
    combo->blockSignals(true);
    combo->clear();
    for (const Choice& c : choices)
        combo->addItem(translate ? TrText(c.text.c_str()) : QString::fromStdString(c.text),
                       c.value);
    combo->blockSignals(false);
}

// A value missing from the list selects `fallback`, the first entry by default.
int IndexOfData(const QComboBox* combo, int value, int fallback = 0) {
    const int i = combo->findData(value);
    return i >= 0 ? i : fallback;
}

}  // namespace

CBridgeSecureDlg::CBridgeSecureDlg(QWidget* parent) : CBridgePage(parent) {
    AddBridgeLabel(this, "BridgeSSID", 10, 8, 70);
    m_pSsid = new QLineEdit(this);
    m_pSsid->setGeometry(DuRect(84, 6, 150, 13));
    MarkAsDataControl(m_pSsid);

    AddBridgeLabel(this, "Channel", 10, 26, 70);
    m_pChannel = new QComboBox(this);
    m_pChannel->setGeometry(DuRect(84, 24, 80, 13));
    MarkAsDataControl(m_pChannel);
    m_pBandwidthLabel = AddBridgeLabel(this, "BandWidth", 180, 26, 60);
    m_pBandwidth = new QComboBox(this);
    m_pBandwidth->setGeometry(DuRect(244, 24, 80, 13));
    MarkAsDataControl(m_pBandwidth);
    // A bandwidth change refills the channels for that bandwidth and reselects the entry's
    // channel, or the first channel if that one is no longer offered.
    connect(m_pBandwidth, &QComboBox::currentIndexChanged, this,
            [this](int) { FillChannels(m_pBandwidth->currentData().toInt()); });

    auto* line = new CTPicture(this);
    line->LoadPictureFile(QString::fromStdString(theApp.m_skin.orange_line));
    line->DrawPicture();
    line->setGeometry(DuToPxX(10), DuToPxY(42), DuToPxX(324), 2);

    AddBridgeLabel(this, "SecureMode", 10, 52, 70);
    m_pSecurity = new QComboBox(this);
    m_pSecurity->setGeometry(DuRect(84, 50, 110, 13));
    MarkAsDataControl(m_pSecurity);
    FillCombo(m_pSecurity, BridgeSecurityChoices(0), true);
    connect(m_pSecurity, &QComboBox::currentIndexChanged, this,
            [this](int) { ApplyMode(m_pSecurity->currentData().toInt()); });

    m_pCipherLabel = AddBridgeLabel(this, "Encryption_Type", 10, 70, 70);
    static constexpr const char* kCiphers[3] = {"AES", "TKIP", "TKIP&&AES"};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        // "&&" shows as one "&" on a button.
        m_pCipher[i] = new QRadioButton(TrText(kCiphers[i]), this);
        m_pCipher[i]->setGeometry(DuRect(84 + i * 60, 68, 58, 13));
        group->addButton(m_pCipher[i], i);
        MarkAsDataControl(m_pCipher[i]);
    }
    m_pCipher[kCipherAes]->setChecked(true);

    m_pKeyLabel = AddBridgeLabel(this, "WirelessKey", 10, 88, 70);
    m_pKey = new QLineEdit(this);
    m_pKey->setGeometry(DuRect(84, 86, 150, 13));
    MarkAsDataControl(m_pKey);
    m_pIntervalLabel = AddBridgeLabel(this, "Key_time", 10, 106, 70);
    m_pInterval = new QLineEdit(QStringLiteral("0"), this);
    m_pInterval->setGeometry(DuRect(84, 104, 60, 13));
    m_pInterval->setMaxLength(5);
    MarkAsDataControl(m_pInterval);
    // The key interval field is read by Form but stays hidden.
    m_pIntervalLabel->hide();
    m_pInterval->hide();

    m_pWep = new CBridgeWepDlg(this);
    // The WEP page shares its place with the cipher and key rows; ApplyMode sets the visibility of
    // both.
    m_pWep->move(DuToPxX(10), DuToPxY(70));
    m_pWep->hide();

    TranslateDialog(this);
    // Until Init supplies a device, the channel list is built from an empty device and bandwidth
    // 0.
    FillCombo(m_pChannel, BridgeChannelChoices({}, 0, LanguageTranslator()));
    ApplyMode(kSecureNone);
    m_pKey->setFocus();
}

void CBridgeSecureDlg::FillChannels(int bandwidth) {
    FillCombo(m_pChannel, BridgeChannelChoices(m_device, bandwidth, LanguageTranslator()));
    m_pChannel->setCurrentIndex(IndexOfData(m_pChannel, m_entry.channel));
}

// The bandwidth and mode combos are set with signals blocked so their handlers never run part-way;
// ApplyMode is then called explicitly, so it also runs when the mode index did not change.
void CBridgeSecureDlg::Init(const BridgeDevice& device, const config_otherwl_basic& entry) {
    m_device = device;
    m_entry = entry;
    const BridgeSecurityForm f = InitialSecurityForm(device, entry);
    m_pSsid->setText(QString::fromStdU16String(f.ssid));

    FillCombo(m_pBandwidth, BridgeBandwidthChoices(device));
    m_pBandwidth->blockSignals(true);
    m_pBandwidth->setCurrentIndex(IndexOfData(m_pBandwidth, entry.bandwidth));
    m_pBandwidth->blockSignals(false);
    FillChannels(device.bandwidth);

    // The list is built whole each time, so WEP is never in it twice.
    FillCombo(m_pSecurity, BridgeSecurityChoices(device.ap_type), true);
    const SurveySecurity s = SecurityFromSurveyCode(entry.secure_mode);
    // A cipher of -1 from the survey code leaves the current radio checked; an open WEP network
    // sets Open on the WEP page.
    if (s.cipher >= 0) m_pCipher[s.cipher]->setChecked(true);
    if (s.wep_open) m_pWep->SetOpen();
    m_pSecurity->blockSignals(true);
    m_pSecurity->setCurrentIndex(IndexOfData(m_pSecurity, f.mode));
    m_pSecurity->blockSignals(false);
    ApplyMode(m_pSecurity->currentData().toInt());

    // Only device types that offer a bandwidth choice show and enable the combo; Form still reads
    // its current value for the others.
    const bool bandwidth = BridgeOffersBandwidth(device.ap_type);
    m_pBandwidthLabel->setVisible(bandwidth);
    m_pBandwidth->setVisible(bandwidth);
    m_pBandwidth->setEnabled(bandwidth);
}

void CBridgeSecureDlg::ApplyMode(int mode) {
    const SecurityControls c = ControlsForMode(mode);
    m_pCipherLabel->setVisible(c.psk);
    m_pKeyLabel->setVisible(c.psk);
    m_pKey->setVisible(c.psk);
    m_pKey->setEnabled(c.psk);
    for (QRadioButton* r : m_pCipher) {
        r->setVisible(c.psk);
        r->setEnabled(c.psk);
    }
    // When the mode refuses TKIP&AES, that radio is disabled and a check on it moves to AES, so
    // Form never reports a cipher the mode refuses.
    if (c.psk && !c.tkip_aes) {
        m_pCipher[kCipherTkipAes]->setEnabled(false);
        if (m_pCipher[kCipherTkipAes]->isChecked()) m_pCipher[kCipherAes]->setChecked(true);
    }
    m_pWep->setVisible(c.wep_keys);
}

int CBridgeSecureDlg::SelectedCipher() const {
    if (m_pCipher[kCipherAes]->isChecked()) return kCipherAes;
    if (m_pCipher[kCipherTkip]->isChecked()) return kCipherTkip;
    // With neither AES nor TKIP checked, the answer is TKIP&AES.
    return kCipherTkipAes;
}

BridgeSecurityForm CBridgeSecureDlg::Form() const {
    BridgeSecurityForm f;
    f.ap_type = m_device.ap_type;
    // The peer MAC comes from the chosen survey entry, not from an edited field.
    std::copy(std::begin(m_entry.mac), std::end(m_entry.mac), f.peer_mac.begin());
    f.ssid = m_pSsid->text().toStdU16String();
    f.channel = m_pChannel->currentData().toInt();
    f.bandwidth = m_pBandwidth->currentData().toInt();
    f.mode = m_pSecurity->currentData().toInt();
    f.cipher = SelectedCipher();
    f.key = m_pKey->text().toStdU16String();
    f.key_interval = m_pInterval->text().toStdU16String();
    f.wep_auth = m_pWep->AuthType();
    f.wep_index = m_pWep->DefaultKey();
    f.wep_keys = m_pWep->Keys();
    return f;
}

// On failure `warn`, if set, gets the translated message, and the SSID field takes focus only when
// the check points there. A success is copied to m_lastBlock for LastBlock.
bool CBridgeSecureDlg::CheckAndFill(config_bridge& block,
                                    const std::function<void(const QString&)>& warn) {
    const CheckResult r = CheckBridgeSecurity(Form(), block);
    if (!r) {
        if (warn) warn(QString::fromStdString(MessageText(r, LanguageTranslator())));
        if (r.focus == CheckFocus::Ssid) m_pSsid->setFocus();
        return false;
    }
    m_lastBlock = block;
    return true;
}
