#pragma once
// The on/off dialog of one device switch for the devices ticked on the Status page: it starts
// from the first selected device's setting; Save hands the page a switch block with the choice
// in the switch's byte and starts the page's worker for it; Cancel and the close button touch
// nothing.

#include <functional>

#include "actions/MultiDevice.h"
#include "ui/dialogs/CMultiSetDlg.h"

class QRadioButton;

class CSwitchSetMultiDlg : public CMultiSetDlg {
    Q_OBJECT
  public:
    // Keeps `block` as the page's switch block and starts the switch's worker.
    using StartWorker = std::function<void(const Payload& block)>;

    void OnSave();

    DeviceSwitch Switch() const { return m_which; }
    int Choice() const { return m_nChoice; }
    QRadioButton* OnButton() const { return m_pOn; }
    QRadioButton* OffButton() const { return m_pOff; }
    CTStatic* ChoiceLabel() const { return m_pChoiceLabel; }

  protected:
    // `caption` (translated) titles the dialog and labels the choice; `choice` 1 on, 0 off.
    CSwitchSetMultiDlg(DeviceSwitch which, const QString& caption, int choice,
                       StartWorker start_worker, QWidget* parent);

  private:
    const DeviceSwitch m_which;
    int m_nChoice;
    StartWorker m_startWorker;
    CTStatic* m_pChoiceLabel;
    QRadioButton* m_pOn;
    QRadioButton* m_pOff;
};
