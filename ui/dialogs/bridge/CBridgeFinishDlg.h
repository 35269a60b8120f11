#pragma once
// The wizard's last step: a picture and what Save will do.

#include "ui/dialogs/bridge/BridgeLook.h"

class CTButtonPicture;
class CTStatic;

class CBridgeFinishDlg : public CBridgePage {
    Q_OBJECT
  public:
    explicit CBridgeFinishDlg(QWidget* parent);
    CTStatic* Text() const { return m_pText; }

  private:
    CTButtonPicture* m_pPicture;
    CTStatic* m_pText;
};
