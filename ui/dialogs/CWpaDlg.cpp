/*
 * Builds the RADIUS fields of the wireless page from a WirelessInput and writes them back into
 * one. A caller fills the page once from the device's values and later calls Read to take the
 * edited values. SetControlsEnabled greys out or re-enables all five controls together.
 */
#include "ui/dialogs/CWpaDlg.h"

#include "common/ValueTables.h"
#include "ui/controls/TranslateWindow.h"

CWpaDlg::CWpaDlg(const WirelessInput& device, QWidget* parent) : CConfigPage(parent) {
    Label(TrText("Encryption_Type"), 4, 4, 70);
    m_pCipher = Combo(78, 4, 80);
    // The cipher choices carry the values 0, 1 and 2, and the device's stored radius_cipher picks
    // the one first shown.
    FillChoices(m_pCipher, {{"AES", 0}, {"TKIP", 1}, {"AES/TKIP", 2}},
                std::size_t(device.radius_cipher));
    Label(TrText("RADIUS server"), 4, 21, 70);
    m_pServer = AddressEdit(78, 21, 100);
    m_pServer->SetText(device.radius_server);
    Label(TrText("RADIUS port"), 4, 38, 70);
    m_pPort = Edit(78, 38, 60, 5, true);
    m_pPort->setText(QString::fromStdU16String(device.radius_port));
    Label(TrText("RADIUS key"), 4, 55, 70);
    m_pKey = Edit(78, 55, 160, 64);
    m_pKey->setText(QString::fromStdU16String(device.radius_key));
    Label(TrText("Key_time"), 4, 72, 70);
    m_pInterval = Edit(78, 72, 60, 5, true);
    m_pInterval->setText(QString::fromStdU16String(device.radius_interval));
}

// Overwrites only the five radius fields of in and leaves every other field as the caller set it.
void CWpaDlg::Read(WirelessInput& in) const {
    in.radius_cipher = SelectedValue(m_pCipher, 0);
    in.radius_server = m_pServer->Text();
    in.radius_port = m_pPort->text().toStdU16String();
    in.radius_key = m_pKey->text().toStdU16String();
    in.radius_interval = m_pInterval->text().toStdU16String();
}

void CWpaDlg::SetControlsEnabled(bool enabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_pCipher, m_pServer, m_pPort, m_pKey, m_pInterval})
        w->setEnabled(enabled);
}
