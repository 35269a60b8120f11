/*
 * Builds the shared frame of the multi-device dialogs. The size comes from the subclass's width
 * and height in dialog units: a coloured title band with the caption and the close button, then
 * Save and Cancel anchored to the bottom right. Close and Cancel are wired to reject here. Save is
 * left unconnected, and each subclass connects it to its own handler, as CSwitchSetMultiDlg does.
 * Label gives subclasses labels in the same look.
 */
#include "ui/dialogs/CMultiSetDlg.h"

#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

namespace {

void SetImages(CTButtonPicture* button, const ButtonImages& images) {
    button->SetStateImages(QString::fromStdString(images[0]), QString::fromStdString(images[1]),
                           QString::fromStdString(images[2]), QString::fromStdString(images[3]));
}

}  // namespace

// All positions follow from width and height. For a 220 x 92 dialog: close button at (204, 5),
// title 190 wide, Save at (120, 68), Cancel at (168, 68).
CMultiSetDlg::CMultiSetDlg(const QString& title, double width, double height, QWidget* parent)
    : CTDialog(parent) {
    const AppSettings& s = theApp.m_settings;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(title);
    setFixedSize(DuSize(width, height));
    m_bFill = true;
    m_fillColor = ToQColor(s.ChildBkColor);
    m_bDrag = true;

    m_pTitleBand = new CTStatic(this);
    m_pTitleBand->setGeometry(DuRect(0, 0, width, 20));
    // Without auto-fill the band's palette colour would not be painted.
    m_pTitleBand->setAutoFillBackground(true);
    QPalette band = m_pTitleBand->palette();
    band.setColor(QPalette::Window, ToQColor(s.GridTitleBkColor));
    m_pTitleBand->setPalette(band);
    m_pTitleBand->SetTransparent(false);
    m_pTitleBand->SetStaticLook(SkinTextLook{QString::fromStdString(s.FontName), 0, 12,
                                             QColor(0, 0, 0), ToQColor(s.GridTitleBkColor)});
    m_pTitle = new CTStatic(this);
    m_pTitle->setGeometry(DuRect(9, 4, width - 30, 11));
    m_pTitle->setText(title);
    m_pTitle->SetStaticLook(SkinTextLook{QString::fromStdString(s.FontName), s.StaticFontWeight,
                                         s.StaticFontHeight, ToQColor(s.StaticFontTextColor),
                                         ToQColor(s.GridTitleBkColor)});
    m_pClose = new CTButtonPicture(this);
    // Fixed object names let the buttons be found by name through Qt's findChild.
    m_pClose->setObjectName(QStringLiteral("button1003"));
    m_pClose->setGeometry(DuRect(width - 16, 5, 11, 10));
    SetImages(m_pClose, theApp.m_skin.config_close);
    connect(m_pClose, &QAbstractButton::clicked, this, &QDialog::reject);

    // No clicked connection is made for Save here.
    m_pSave = new CTButtonPicture(this);
    m_pSave->setObjectName(QStringLiteral("button1001"));
    m_pSave->setGeometry(DuRect(width - 100, height - 24, 40, 17));
    SetImages(m_pSave, theApp.m_skin.config_primary);
    m_pSave->setText(TrText("Save"));
    m_pSave->SetLook(ButtonLook(s));
    m_pCancel = new CTButtonPicture(this);
    m_pCancel->setObjectName(QStringLiteral("button1027"));
    m_pCancel->setGeometry(DuRect(width - 52, height - 24, 40, 17));
    SetImages(m_pCancel, theApp.m_skin.config_secondary);
    m_pCancel->setText(TrText("Cancel"));
    m_pCancel->SetLook(ButtonLook(s));
    connect(m_pCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

// Labels are always 10 units high. Parenting to the dialog makes Qt delete them with it.
CTStatic* CMultiSetDlg::Label(const QString& text, double x, double y, double w) {
    auto* label = new CTStatic(this);
    label->setGeometry(DuRect(x, y, w, 10));
    label->setText(text);
    label->SetStaticLook(StaticLook(theApp.m_settings));
    return label;
}
