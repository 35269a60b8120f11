/*
 * Builds the fixed-size About box: the program's icon, its name with the version, a one-line
 * description and an OK button that accepts the dialog. TranslateDialog runs after the texts that
 * have translations are set and before the name is set, so the name and version are never looked
 * up as source texts. The looks are then taken from the current settings.
 */
#include "ui/main/CAboutDlg.h"

#include <QIcon>
#include <QLabel>

#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CTDialog(parent) {
    setWindowTitle(QStringLiteral("About Merrowin"));
    setFixedSize(DuSize(170, 62));
    m_bFill = true;
    m_fillColor = ToQColor(theApp.m_settings.ChildBkColor);

    auto* icon = new QLabel(this);
    icon->setGeometry(DuRect(11, 14, 21, 20));
    // Takes the icon's 32 by 32 pixel image.
    icon->setPixmap(QIcon(QString::fromStdString(theApp.m_skin.application_icon)).pixmap(32, 32));

    auto* name = new CTStatic(this);
    name->setGeometry(DuRect(40, 10, 119, 10));
    auto* what = new CTStatic(this);
    what->setGeometry(DuRect(40, 24, 119, 10));
    what->setText(QStringLiteral("Outdoor wireless device manager"));

    auto* ok = new CTButtonPicture(this);
    ok->setGeometry(DuRect(120, 40, 40, 17));
    const auto& images = theApp.m_skin.config_secondary;
    // The four images of the button's states, in the order the skin lists them.
    ok->SetStateImages(QString::fromStdString(images[0]), QString::fromStdString(images[1]),
                       QString::fromStdString(images[2]), QString::fromStdString(images[3]));
    ok->setText(QStringLiteral("OK"));
    // OK accepts, so exec() returns Accepted.
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);

    TranslateDialog(this);
    // Set after translation: the name and version are no source texts.
    name->setText(QStringLiteral("Merrowin ") + QString::fromStdString(theApp.m_strVersion));
    name->SetStaticLook(StaticLook(theApp.m_settings));
    what->SetStaticLook(StaticLook(theApp.m_settings));
    ok->SetLook(ButtonLook(theApp.m_settings));
}
