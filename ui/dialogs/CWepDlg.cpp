/*
 * Builds the WEP sub-page from a WirelessInput: authentication, default key, and four key edits
 * each with an ASCII/hex format combo. Read writes these fields back into a WirelessInput.
 * SetControlsEnabled locks or unlocks all ten controls together.
 */
#include "ui/dialogs/CWepDlg.h"

#include "common/TextCodec.h"
#include "ui/controls/TranslateWindow.h"

CWepDlg::CWepDlg(const WirelessInput& device, QWidget* parent) : CConfigPage(parent) {
    Label(TrText("Encryption_Type"), 4, 4, 70);
    m_pAuth = Combo(78, 4, 80);
    // `wep_auth` is passed as the index to select; this works because Open (0) and Share (1) sit
    // at positions 0 and 1.
    FillChoices(m_pAuth, {{TrText("Open").toStdString(), 0}, {TrText("Share").toStdString(), 1}},
                device.wep_auth);
    Label(TrText("Default_key"), 170, 4, 60);
    m_pDefaultKey = Combo(234, 4, 70);
    std::vector<Choice> keys;
    const QString keyNames[4] = {TrText("Key 1"), TrText("Key 2"), TrText("Key 3"),
                                 TrText("Key 4")};
    // Key values run 1 to 4 at positions 0 to 3, hence `wep_key_index - 1`. Key index 3 selects
    // position 2, "Key 3".
    for (int i = 0; i < 4; ++i) keys.push_back({keyNames[i].toStdString(), i + 1});
    FillChoices(m_pDefaultKey, keys, std::size_t(device.wep_key_index - 1));

    const QString labels[4] = {TrText("Key1"), TrText("Key2"), TrText("Key3"), TrText("Key4")};
    for (int i = 0; i < 4; ++i) {
        // Key rows step 17 units from y 22, so the fourth sits at y 73.
        const double y = 22 + 17 * i;
        Label(labels[i], 4, y, 70);
        m_keys[i] = Edit(78, y, 160, 26);
        m_keys[i]->setText(QString::fromStdU16String(device.wep_key[i]));
        m_formats[i] = Combo(244, y, 60);
        // ASCII is value 0 and hex is 1, so the stored flag selects position 0 or 1.
        FillChoices(m_formats[i], {{"ASCII", 0}, {TrText("Hex").toStdString(), 1}},
                    device.wep_hex[i] ? 1 : 0);
    }
}

void CWepDlg::Read(WirelessInput& in) const {
    in.wep_auth = SelectedValue(m_pAuth, 0);
    // The combo's value is stored directly, so `wep_key_index` comes back in the 1 to 4 form it
    // was read in.
    in.wep_key_index = SelectedValue(m_pDefaultKey, 1);
    for (int i = 0; i < 4; ++i) {
        in.wep_key[i] = m_keys[i]->text().toStdU16String();
        // A key counts as hex only when its format combo's value is 1.
        in.wep_hex[i] = SelectedValue(m_formats[i], 0) == 1;
    }
}

void CWepDlg::SetControlsEnabled(bool enabled) {
    m_pAuth->setEnabled(enabled);
    m_pDefaultKey->setEnabled(enabled);
    for (int i = 0; i < 4; ++i) {
        m_keys[i]->setEnabled(enabled);
        m_formats[i]->setEnabled(enabled);
    }
}
