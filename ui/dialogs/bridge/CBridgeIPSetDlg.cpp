/*
 * Lays out five address fields under a hint and an orange line. Init keeps the device's block and
 * shows its five addresses. Texts reads them back. CheckAndFill hands the texts, the kept address,
 * the stored addresses and a source of this machine's addresses to CheckBridgeAddresses, which
 * fills the block. When the check fails it warns and returns false.
 */
#include "ui/dialogs/bridge/CBridgeIPSetDlg.h"

#include "actions/BridgeSetup.h"
#include "app/Language.h"
#include "common/ValueTables.h"
#include "platform/LocalAdapter.h"
#include "ui/controls/CTPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"

namespace {

QString IpText(const uint8_t (&ip)[4]) {
    // The fixed-extent span makes the four-byte array the only size that fits.
    return QString::fromStdString(IpBytesToText(std::span<const uint8_t, 4>(ip)));
}

}  // namespace

CBridgeIPSetDlg::CBridgeIPSetDlg(QWidget* parent) : CBridgePage(parent, 129) {
    m_pHint = AddBridgeLabel(this, "Toptip", 10, 6, 324, 12);
    m_pHint->setAlignment(Qt::AlignCenter);
    auto* line = new CTPicture(this);
    line->LoadPictureFile(QString::fromStdString(theApp.m_skin.orange_line));
    line->DrawPicture();
    // The line is 324 units wide but a fixed 2 pixels high, whatever the unit scale.
    line->setGeometry(DuToPxX(10), DuToPxY(22), DuToPxX(324), 2);

    static constexpr const char* kLabels[5] = {"IP_Address", "Sub_Network", "Gate_Way", "Major_Dns",
                                               "Dns"};
    for (int i = 0; i < 5; ++i) {
        // Rows are 19 units apart, so the fifth field (i = 4) sits at y 106. Each label goes 2
        // units lower to line up with its field's text.
        const double y = 30 + i * 19;
        AddBridgeLabel(this, kLabels[i], 60, y + 2, 90);
        m_pEdits[i] = AddAddressEdit(this, 154, y, 110);
    }
    TranslateDialog(this);
}

void CBridgeIPSetDlg::Init(const ip_block& b) {
    // Kept so the check later gets the device's recorded address as text.
    m_initial = b;
    m_pEdits[0]->setText(IpText(b.ip));
    m_pEdits[1]->setText(IpText(b.ip_mask));
    m_pEdits[2]->setText(IpText(b.ip_gateway));
    m_pEdits[3]->setText(IpText(b.ip_dns1));
    m_pEdits[4]->setText(IpText(b.ip_dns2));
}

IpSetTexts CBridgeIPSetDlg::Texts() const {
    IpSetTexts t;
    t.ip = m_pEdits[0]->text().toStdString();
    t.mask = m_pEdits[1]->text().toStdString();
    t.gateway = m_pEdits[2]->text().toStdString();
    t.dns1 = m_pEdits[3]->text().toStdString();
    t.dns2 = m_pEdits[4]->text().toStdString();
    return t;
}

bool CBridgeIPSetDlg::CheckAndFill(ip_block& block, const IpListSource& storedIps,
                                   const std::function<void(const QString&)>& warn) {
    const CheckResult r =
        CheckBridgeAddresses(Texts(), IpBytesToText(std::span<const uint8_t, 4>(m_initial.ip)),
                             storedIps, block, [] { return platform::LocalAddressTexts(); });
    if (!r) {
        // The warning is optional, and the message comes from the check's result in the current
        // language.
        if (warn) warn(QString::fromStdString(MessageText(r, LanguageTranslator())));
        return false;
    }
    return true;
}
