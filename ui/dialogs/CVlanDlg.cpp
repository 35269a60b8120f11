/*
 * Builds the VLAN page from the record's VlanInput. There is an enable box and six id rows, of
 * which only the rows the device type has fields for are shown, stacked without gaps. The edits
 * follow the enable box, and everything is locked when VlanEditable refuses the work mode and
 * type. Input always reads all six edits, hidden ones included.
 */
#include "ui/dialogs/CVlanDlg.h"

#include "ui/controls/CTStatic.h"
#include "ui/controls/TranslateWindow.h"

CVlanDlg::CVlanDlg(const ap_info_stu& record, QWidget* parent) : CConfigPage(parent) {
    const VlanInput device = VlanInputFromRecord(record);
    Label(TrText("VLAN configuration"), 40, 8, 120);
    m_pEnable = Check(TrText("Enable"), 140, 24, 80);
    m_pEnable->setChecked(device.enabled);

    struct Row {
        VlanField field;
        QString label;
        // The rows refer into `device`, so they are used only inside this constructor.
        const std::u16string& value;
    };
    const Row rows[] = {
        {VlanField::Manage, TrText("Manage VLAN"), device.manage},
        {VlanField::Wlan, TrText("WLAN"), device.wlan},
        {VlanField::Lan2, TrText("LAN2"), device.lan2},
        {VlanField::Pvid, TrText("PVID"), device.pvid},
        {VlanField::Lan3, TrText("LAN3"), device.lan3},
        {VlanField::Lan4, TrText("LAN4"), device.lan4},
    };
    // Shown rows step down 17 units from y 42. If the type lacks LAN2 and PVID, LAN3 lands at 76,
    // right under WLAN at 59.
    double y = 42;
    const VlanFields fields = VlanFieldsFor(record.ap_type);
    for (const Row& r : rows) {
        // Manage and WLAN are shown for every type; the other four depend on VlanFieldsFor.
        const bool shown = r.field == VlanField::Manage || r.field == VlanField::Wlan ||
                           (r.field == VlanField::Lan2 && fields.lan2) ||
                           (r.field == VlanField::Pvid && fields.pvid) ||
                           (r.field == VlanField::Lan3 && fields.lan3) ||
                           (r.field == VlanField::Lan4 && fields.lan4);
        // Hidden fields still get a label and an edit, so both maps always hold all six and the
        // at() calls in Input and the accessors find them.
        m_labels[r.field] = Label(r.label, 40, y, 90);
        m_edits[r.field] = Edit(140, y, 60, 4, true);
        m_edits[r.field]->setText(QString::fromStdU16String(r.value));
        m_labels[r.field]->setVisible(shown);
        m_edits[r.field]->setVisible(shown);
        if (shown) y += 17;
    }
    if (fields.lan2_as_lan) m_labels[VlanField::Lan2]->setText(TrText("LAN"));
    // Must run before the lock below, because it enables the edits from the enable box and would
    // undo a lock made earlier.
    OnEnableClicked();
    if (!VlanEditable(record.work_mode, record.ap_type)) {
        m_pEnable->setEnabled(false);
        for (auto& [f, edit] : m_edits) edit->setEnabled(false);
    }
    connect(m_pEnable, &QCheckBox::clicked, this, [this] { OnEnableClicked(); });
}

void CVlanDlg::OnEnableClicked() {
    // Hidden edits are enabled and disabled too.
    for (auto& [f, edit] : m_edits) edit->setEnabled(m_pEnable->isChecked());
}

VlanInput CVlanDlg::Input() const {
    VlanInput in;
    in.enabled = m_pEnable->isChecked();
    in.manage = m_edits.at(VlanField::Manage)->text().toStdU16String();
    in.wlan = m_edits.at(VlanField::Wlan)->text().toStdU16String();
    in.lan2 = m_edits.at(VlanField::Lan2)->text().toStdU16String();
    in.pvid = m_edits.at(VlanField::Pvid)->text().toStdU16String();
    in.lan3 = m_edits.at(VlanField::Lan3)->text().toStdU16String();
    // Hidden fields report the record's values, since their edits were filled and never shown.
    in.lan4 = m_edits.at(VlanField::Lan4)->text().toStdU16String();
    return in;
}

// A field with no edit leaves the focus where it is.
void CVlanDlg::FocusFor(VlanField field) {
    if (const auto it = m_edits.find(field); it != m_edits.end()) it->second->setFocus();
}
