/*
 * Gives the bridge wizard's pages a shared base and field builders. The base fixes each page at
 * 344 dialog units wide and the given height, filled with the child background colour. The
 * builders place a label or an address field at dialog-unit coordinates on the parent.
 */
#include "ui/dialogs/bridge/BridgeLook.h"

#include <QRegularExpressionValidator>

#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

CBridgePage::CBridgePage(QWidget* parent, double heightDu) : CTDialog(parent, true) {
    resize(DuSize(344, heightDu));
    m_bFill = true;
    m_fillColor = ToQColor(theApp.m_settings.ChildBkColor);
}

CTStatic* AddBridgeLabel(QWidget* parent, const char* source, double x, double y, double w,
                         double h) {
    auto* label = new CTStatic(QString::fromUtf8(source), parent);
    label->setGeometry(DuRect(x, y, w, h));
    label->SetStaticLook(StaticLook(theApp.m_settings));
    return label;
}

QLineEdit* AddAddressEdit(QWidget* parent, double x, double y, double w, double h) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(DuRect(x, y, w, h));
    // Accepts empty text or 1 to 3 digits followed by up to three groups of a dot and 0 to 3
    // digits, so half-typed text such as "192.168." is allowed while typing. Only the shape is
    // checked.
    static const QRegularExpression kShape(QStringLiteral("^$|^\\d{1,3}(\\.\\d{0,3}){0,3}$"));
    edit->setValidator(new QRegularExpressionValidator(kShape, edit));
    // Fifteen characters is the length of the longest dotted address, 255.255.255.255.
    edit->setMaxLength(15);
    MarkAsDataControl(edit);
    return edit;
}
