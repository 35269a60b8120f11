#pragma once
// The scheduled-reboot page: on or off, a time of day and the weekdays (or every day).

#include <array>

#include "actions/DeviceConfig.h"
#include "ui/dialogs/CConfigPage.h"

class CTimeRebootDlg : public CConfigPage {
    Q_OBJECT
  public:
    CTimeRebootDlg(const ap_info_stu& record, QWidget* parent);

    RebootInput Input() const;

    QCheckBox* EnableBox() const { return m_pEnable; }
    QLineEdit* HourEdit() const { return m_pHour; }
    QLineEdit* MinuteEdit() const { return m_pMinute; }
    // Monday (0) to Sunday (6).
    QCheckBox* DayBox(int day) const { return m_days[day]; }
    QCheckBox* EverydayBox() const { return m_pEveryday; }

  private:
    void OnEnableClicked();
    void ApplyEverydayRule();

    QCheckBox* m_pEnable;
    QLineEdit* m_pHour;
    QLineEdit* m_pMinute;
    std::array<QCheckBox*, 7> m_days{};
    QCheckBox* m_pEveryday;
};
