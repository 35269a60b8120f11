/*
 * Lays out the reboot page from the record's RebootInput and keeps the enable, Everyday and day
 * boxes consistent with each other. Input reads the boxes back and builds the day mask one bit per
 * checked day, shifting from kRebootMonday.
 */
#include "ui/dialogs/CTimeRebootDlg.h"

#include "ui/controls/TranslateWindow.h"

CTimeRebootDlg::CTimeRebootDlg(const ap_info_stu& record, QWidget* parent) : CConfigPage(parent) {
    const RebootInput device = RebootInputFromRecord(record);
    Label(TrText("Time_to_restart"), 30, 10, 90);
    m_pEnable = Check(TrText("Enable"), 130, 10, 80);
    Label(TrText("Restart_time"), 30, 30, 90);
    m_pHour = Edit(130, 30, 30, 2, true);
    Label(TrText("Hour"), 164, 30, 24);
    m_pMinute = Edit(192, 30, 30, 2, true);
    Label(TrText("Minutes"), 226, 30, 40);
    Label(TrText("Date"), 30, 50, 90);
    const QString days[7] = {TrText("Monday"),   TrText("Tuesday"), TrText("Wednesday"),
                             TrText("Thursday"), TrText("Friday"),  TrText("Saturday"),
                             TrText("Sunday")};
    // Days fill rows of three 70 units apart. Monday to Wednesday sit at y 50, Thursday to
    // Saturday at y 67, and Sunday at x 130, y 84. Everyday takes the next slot (200, 84).
    for (int d = 0; d < 7; ++d)
        m_days[d] = Check(days[d], 130 + (d % 3) * 70, 50 + (d / 3) * 17, 68);
    m_pEveryday = Check(TrText("Everyday"), 130 + 70, 50 + 2 * 17, 68);
    m_pHour->setText(QString::fromStdU16String(device.hour));
    m_pMinute->setText(QString::fromStdU16String(device.minute));

    m_pEnable->setChecked(device.enabled);
    OnEnableClicked();
    // The days as reported; all seven check Everyday, which then holds them.
    for (int d = 0; d < 7; ++d) m_days[d]->setChecked(device.day_mask & (kRebootMonday << d));
    m_pEveryday->setChecked(device.everyday);
    if (device.everyday)
        for (QCheckBox* d : m_days) d->setEnabled(false);
    connect(m_pEnable, &QCheckBox::clicked, this, [this] { OnEnableClicked(); });
    connect(m_pEveryday, &QCheckBox::clicked, this, [this] { ApplyEverydayRule(); });
}

// Hour, minute and Everyday follow the enable box directly.
void CTimeRebootDlg::OnEnableClicked() {
    const bool on = m_pEnable->isChecked();
    m_pHour->setEnabled(on);
    m_pMinute->setEnabled(on);
    m_pEveryday->setEnabled(on);
    // Checked Everyday keeps the day boxes disabled.
    for (QCheckBox* d : m_days) d->setEnabled(on && !m_pEveryday->isChecked());
}

// Ticking Everyday ticks and locks all seven days. Unticking clears them all and unlocks them only
// while reboot is enabled.
void CTimeRebootDlg::ApplyEverydayRule() {
    const bool every = m_pEveryday->isChecked();
    for (QCheckBox* d : m_days) {
        d->setChecked(every);
        d->setEnabled(!every && m_pEnable->isChecked());
    }
}

RebootInput CTimeRebootDlg::Input() const {
    RebootInput in;
    in.enabled = m_pEnable->isChecked();
    in.hour = m_pHour->text().toStdU16String();
    in.minute = m_pMinute->text().toStdU16String();
    for (int d = 0; d < 7; ++d)
        if (m_days[d]->isChecked()) in.day_mask |= uint8_t(kRebootMonday << d);
    in.everyday = m_pEveryday->isChecked();
    return in;
}
