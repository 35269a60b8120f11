#pragma once
// The WEP sub-page of the wireless page: authentication, default key, four keys with their
// formats.

#include <array>

#include "actions/DeviceConfig.h"
#include "ui/dialogs/CConfigPage.h"

class CWepDlg : public CConfigPage {
    Q_OBJECT
  public:
    CWepDlg(const WirelessInput& device, QWidget* parent);

    // Writes the sub-page's fields into `in`.
    void Read(WirelessInput& in) const;
    void SetControlsEnabled(bool enabled);

    QComboBox* AuthCombo() const { return m_pAuth; }
    QComboBox* DefaultKeyCombo() const { return m_pDefaultKey; }
    QLineEdit* KeyEdit(int i) const { return m_keys[i]; }
    QComboBox* FormatCombo(int i) const { return m_formats[i]; }

  private:
    QComboBox* m_pAuth;
    QComboBox* m_pDefaultKey;
    std::array<QLineEdit*, 4> m_keys{};
    std::array<QComboBox*, 4> m_formats{};
};
