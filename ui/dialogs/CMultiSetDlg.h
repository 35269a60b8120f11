#pragma once
// The frame the Status page's multi-device dialogs share: a title band with the caption and the
// close button, the page colour, and Save and Cancel at the bottom right. Cancel and the close
// button end the dialog with nothing sent; what Save does is the dialog's own.

#include "ui/controls/CTDialog.h"

class CTButtonPicture;
class CTStatic;

class CMultiSetDlg : public CTDialog {
    Q_OBJECT
  public:
    CTStatic* Title() const { return m_pTitle; }
    CTButtonPicture* SaveButton() const { return m_pSave; }
    CTButtonPicture* CancelButton() const { return m_pCancel; }
    CTButtonPicture* CloseButton() const { return m_pClose; }

  protected:
    // `title` is already translated; sizes in dialog units.
    CMultiSetDlg(const QString& title, double width, double height, QWidget* parent);

    // A label in the dialog's look at (x, y), in dialog units.
    CTStatic* Label(const QString& text, double x, double y, double w);

  private:
    CTStatic* m_pTitleBand;
    CTStatic* m_pTitle;
    CTButtonPicture* m_pClose;
    CTButtonPicture* m_pSave;
    CTButtonPicture* m_pCancel;
};
