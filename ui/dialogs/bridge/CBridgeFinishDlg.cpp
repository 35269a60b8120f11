/*
 * Shows the wizard's last step: the skin's finish picture above a centred caption. The caption is
 * translated with the rest of the page.
 */
#include "ui/dialogs/bridge/CBridgeFinishDlg.h"

#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"

CBridgeFinishDlg::CBridgeFinishDlg(QWidget* parent) : CBridgePage(parent) {
    m_pPicture = new CTButtonPicture(this);
    m_pPicture->setGeometry(DuRect(7, 6, 330, 132));
    const QString finish = QString::fromStdString(theApp.m_skin.bridge_finish);
    // The same image goes into all four states, so the picture does not change on hover or press.
    m_pPicture->SetStateImages(finish, finish, finish, finish);
    m_pText = AddBridgeLabel(this, "You are configuring the device to work as Station mode.", 7,
                             144, 330, 12);
    m_pText->setAlignment(Qt::AlignCenter);
    TranslateDialog(this);
}
