/*
 * Adds the on/off radio pair to the shared frame. Clicks on the radios update `m_nChoice`. Save
 * turns that choice into a switch payload through SwitchPayload, hands it to the worker callback
 * and accepts.
 */
#include "ui/dialogs/CSwitchSetMultiDlg.h"

#include <QButtonGroup>
#include <QRadioButton>

#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"

namespace {

constexpr double kWidth = 220, kHeight = 92;

}  // namespace

// Any nonzero `choice` is stored as 1.
CSwitchSetMultiDlg::CSwitchSetMultiDlg(DeviceSwitch which, const QString& caption, int choice,
                                       StartWorker start_worker, QWidget* parent)
    : CMultiSetDlg(caption, kWidth, kHeight, parent),
      m_which(which),
      m_nChoice(choice ? 1 : 0),
      m_startWorker(std::move(start_worker)) {
    m_pChoiceLabel = Label(caption, 24, 38, 70);
    m_pOn = new QRadioButton(TrText("Enable"), this);
    m_pOn->setObjectName(QStringLiteral("radio1156"));
    m_pOn->setGeometry(DuRect(100, 37, 50, 12));
    m_pOff = new QRadioButton(TrText("Disable_off"), this);
    m_pOff->setObjectName(QStringLiteral("radio1157"));
    m_pOff->setGeometry(DuRect(152, 37, 56, 12));
    // The group makes the two radios exclusive; it is owned by the dialog.
    auto* group = new QButtonGroup(this);
    group->addButton(m_pOn);
    group->addButton(m_pOff);
    (m_nChoice ? m_pOn : m_pOff)->setChecked(true);
    connect(m_pOn, &QAbstractButton::clicked, this, [this] { m_nChoice = 1; });
    connect(m_pOff, &QAbstractButton::clicked, this, [this] { m_nChoice = 0; });
    connect(SaveButton(), &QAbstractButton::clicked, this, &CSwitchSetMultiDlg::OnSave);
}

void CSwitchSetMultiDlg::OnSave() {
    // The dialog is accepted even when no worker callback was given.
    if (m_startWorker) m_startWorker(SwitchPayload(m_which, m_nChoice == 1));
    accept();
}
