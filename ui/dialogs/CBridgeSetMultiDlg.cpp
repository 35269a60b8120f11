/*
 * Sets the transparent bridge switch on several devices by handing it to the shared switch dialog.
 */
#include "ui/dialogs/CBridgeSetMultiDlg.h"

#include "ui/controls/TranslateWindow.h"

CBridgeSetMultiDlg::CBridgeSetMultiDlg(int choice, StartWorker start_worker, QWidget* parent)
    : CSwitchSetMultiDlg(DeviceSwitch::TransparentBridge, TrText("Set Bridge"), choice,
                         std::move(start_worker), parent) {}
