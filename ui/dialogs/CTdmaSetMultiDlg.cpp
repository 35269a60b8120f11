/*
 * Binds the switch dialog to DeviceSwitch::Tdma with the translated TDMA caption; everything else
 * is the base class's.
 */
#include "ui/dialogs/CTdmaSetMultiDlg.h"

#include "ui/controls/TranslateWindow.h"

CTdmaSetMultiDlg::CTdmaSetMultiDlg(int choice, StartWorker start_worker, QWidget* parent)
    : CSwitchSetMultiDlg(DeviceSwitch::Tdma, TrText("TDMA"), choice, std::move(start_worker),
                         parent) {}
