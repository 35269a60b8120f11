#pragma once
// The common ground of the device configuration dialog's pages and sub-pages: a child dialog
// filled with the page colour, and makers for its labelled controls, placed in dialog units.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <vector>

#include "common/ChannelPlan.h"
#include "ui/controls/CTDialog.h"

class CTStatic;

// An address control: up to four numbers 0 to 255. Text() is the text as typed ("" while
// empty); the address checks refuse one that is not four numbers.
class CIpAddressEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);
    std::string Text() const;
    void SetText(const std::string& text);
};

class CConfigPage : public CTDialog {
    Q_OBJECT
  public:
    explicit CConfigPage(QWidget* parent);

  protected:
    CTStatic* Label(const QString& text, double x, double y, double w, double h = 10);
    QLineEdit* Edit(double x, double y, double w, int max_length, bool digits_only = false);
    CIpAddressEdit* AddressEdit(double x, double y, double w);
    QComboBox* Combo(double x, double y, double w);
    QCheckBox* Check(const QString& text, double x, double y, double w);
    QRadioButton* Radio(const QString& text, double x, double y, double w);
};

// Refills a drop-down with choices (item data = value) and selects `index` (none when out of
// range), without announcing the change.
void FillChoices(QComboBox* combo, const std::vector<Choice>& choices, std::size_t index);
// The value of the selected choice, or `fallback` when nothing is selected.
int SelectedValue(const QComboBox* combo, int fallback);
