/*
 * Shows a device's address settings as five address rows and a name edit, and reads them back as
 * an IpInput. FocusFor moves focus only for a name error.
 */
#include "ui/dialogs/CIPSetDlg.h"

#include "ui/controls/TranslateWindow.h"

CIPSetDlg::CIPSetDlg(const ap_info_stu& record, QWidget* parent) : CConfigPage(parent) {
    const IpInput device = IpInputFromRecord(record);
    const QString labels[5] = {TrText("IP_Address"), TrText("Sub_Network"), TrText("Gate_Way"),
                               TrText("Major_Dns"), TrText("Dns")};
    const std::string* values[5] = {&device.ip, &device.mask, &device.gateway, &device.dns1,
                                    &device.dns2};
    for (int i = 0; i < 5; ++i) {
        // Rows sit 20 units apart from y = 10, so the five addresses take 10 to 90 and the name
        // follows at 110.
        const double y = 10 + 20 * i;
        Label(labels[i], 40, y, 90);
        m_address[i] = CConfigPage::AddressEdit(140, y, 110);
        m_address[i]->SetText(*values[i]);
    }
    Label(TrText("Wireless_location"), 40, 110, 90);
    m_pName = Edit(140, 110, 110, 32);
    // The name is held as UTF-16, so it passes through QString without a narrow conversion.
    m_pName->setText(QString::fromStdU16String(device.name));
}

IpInput CIPSetDlg::Input() const {
    IpInput in;
    in.ip = m_address[IP]->Text();
    in.mask = m_address[MASK]->Text();
    in.gateway = m_address[GATEWAY]->Text();
    in.dns1 = m_address[DNS1]->Text();
    in.dns2 = m_address[DNS2]->Text();
    in.name = m_pName->text().toStdU16String();
    return in;
}

void CIPSetDlg::FocusFor(const CheckResult& check) {
    if (check.focus == CheckFocus::DeviceName) m_pName->setFocus();
}
