/*
 * Builds the controls of the configuration pages. Each maker creates a child of the page, places
 * it with DuRect in dialog units and returns it for the page to keep. Edits and drop-downs start
 * one or two units above the label's row, so their taller box lines up with a 10-unit label at the
 * same y. CIpAddressEdit limits typing to a dotted address, and FillChoices and SelectedValue pair
 * a drop-down's items with their values.
 */
#include "ui/dialogs/CConfigPage.h"

#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "common/ValueTables.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QLineEdit(parent) {
    // Up to four dotted numbers 0 to 255; a number may still be empty while being typed.
    static const QRegularExpression octets(QStringLiteral(
        R"(^$|^(25[0-5]|2[0-4]\d|1\d\d|\d{1,2})(\.(25[0-5]|2[0-4]\d|1\d\d|\d{1,2})?){0,3}$)"));
    setValidator(new QRegularExpressionValidator(octets, this));
    // Fifteen characters is the longest full address, 255.255.255.255.
    setMaxLength(15);
    MarkAsDataControl(this);
}

std::string CIpAddressEdit::Text() const {
    // As typed: an unfinished address ("1.2.3") is refused by the checks, never completed
    // into another one.
    return text().trimmed().toStdString();
}

void CIpAddressEdit::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

CConfigPage::CConfigPage(QWidget* parent) : CTDialog(parent, true) {
    // The page paints its own background in the settings' child background colour.
    m_bFill = true;
    m_fillColor = ToQColor(theApp.m_settings.ChildBkColor);
}

CTStatic* CConfigPage::Label(const QString& text, double x, double y, double w, double h) {
    auto* label = new CTStatic(this);
    label->setGeometry(DuRect(x, y, w, h));
    label->setText(text);
    label->SetStaticLook(StaticLook(theApp.m_settings));
    return label;
}

QLineEdit* CConfigPage::Edit(double x, double y, double w, int max_length, bool digits_only) {
    auto* edit = new QLineEdit(this);
    // Placed 12 units high from y - 1, the edit is centred on a 10-unit label placed at y.
    edit->setGeometry(DuRect(x, y - 1, w, 12));
    edit->setMaxLength(max_length);
    if (digits_only) {
        // Only digits may be typed, and the empty text stays allowed while editing.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*$")), edit));
    }
    MarkAsDataControl(edit);
    return edit;
}

CIpAddressEdit* CConfigPage::AddressEdit(double x, double y, double w) {
    auto* edit = new CIpAddressEdit(this);
    edit->setGeometry(DuRect(x, y - 1, w, 12));
    return edit;
}

QComboBox* CConfigPage::Combo(double x, double y, double w) {
    auto* combo = new QComboBox(this);
    combo->setGeometry(DuRect(x, y - 2, w, 13));
    MarkAsDataControl(combo);
    return combo;
}

QCheckBox* CConfigPage::Check(const QString& text, double x, double y, double w) {
    auto* box = new QCheckBox(text, this);
    box->setGeometry(DuRect(x, y - 1, w, 12));
    return box;
}

QRadioButton* CConfigPage::Radio(const QString& text, double x, double y, double w) {
    auto* radio = new QRadioButton(text, this);
    radio->setGeometry(DuRect(x, y - 1, w, 12));
    return radio;
}

void FillChoices(QComboBox* combo, const std::vector<Choice>& choices, std::size_t index) {
    // The blocker keeps clear, addItem and setCurrentIndex from emitting currentIndexChanged, so
    // no handler reacts to the refill.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const Choice& c : choices) combo->addItem(QString::fromStdString(c.text), c.value);
    // An index past the end selects nothing: with three choices, index 3 gives -1.
    combo->setCurrentIndex(index < choices.size() ? int(index) : -1);
}

int SelectedValue(const QComboBox* combo, int fallback) {
    // Item data holds each choice's value, so the result does not depend on the text shown.
    return combo->currentIndex() < 0 ? fallback : combo->currentData().toInt();
}
