#pragma once
// The TDMA mode switch for several devices (byte 1 of the switch block); its captions carry
// the feature's display name.

#include "ui/dialogs/CSwitchSetMultiDlg.h"

class CTdmaSetMultiDlg : public CSwitchSetMultiDlg {
    Q_OBJECT
  public:
    CTdmaSetMultiDlg(int choice, StartWorker start_worker, QWidget* parent = nullptr);
};
