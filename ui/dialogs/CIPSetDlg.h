#pragma once
// The IP settings page: the device's static address set and its name.

#include <array>

#include "actions/DeviceConfig.h"
#include "ui/dialogs/CConfigPage.h"

class CIPSetDlg : public CConfigPage {
    Q_OBJECT
  public:
    enum Field { IP, MASK, GATEWAY, DNS1, DNS2 };

    CIPSetDlg(const ap_info_stu& record, QWidget* parent);

    IpInput Input() const;
    void FocusFor(const CheckResult& check);

    CIpAddressEdit* AddressEdit(Field f) const { return m_address[f]; }
    QLineEdit* NameEdit() const { return m_pName; }

  private:
    std::array<CIpAddressEdit*, 5> m_address{};
    QLineEdit* m_pName;
};
