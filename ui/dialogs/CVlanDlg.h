#pragma once
// The VLAN page: the VLAN function on or off and the ids the device type has fields for.

#include <map>

#include "actions/DeviceConfig.h"
#include "ui/dialogs/CConfigPage.h"

class CTStatic;

class CVlanDlg : public CConfigPage {
    Q_OBJECT
  public:
    CVlanDlg(const ap_info_stu& record, QWidget* parent);

    VlanInput Input() const;
    void FocusFor(VlanField field);

    QCheckBox* EnableBox() const { return m_pEnable; }
    QLineEdit* FieldEdit(VlanField f) const { return m_edits.at(f); }
    CTStatic* FieldLabel(VlanField f) const { return m_labels.at(f); }

  private:
    void OnEnableClicked();

    QCheckBox* m_pEnable;
    std::map<VlanField, QLineEdit*> m_edits;
    std::map<VlanField, CTStatic*> m_labels;
};
