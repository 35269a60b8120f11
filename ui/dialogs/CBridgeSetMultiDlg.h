#pragma once
// The transparent bridge switch for several devices (byte 0 of the switch block).

#include "ui/dialogs/CSwitchSetMultiDlg.h"

class CBridgeSetMultiDlg : public CSwitchSetMultiDlg {
    Q_OBJECT
  public:
    CBridgeSetMultiDlg(int choice, StartWorker start_worker, QWidget* parent = nullptr);
};
