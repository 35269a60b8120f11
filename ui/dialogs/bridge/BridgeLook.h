#pragma once
// Small pieces the bridge wizard's pages share: the page base and the labelled fields.

#include <QLineEdit>
#include <QString>

#include "ui/controls/CTDialog.h"

class CTStatic;

// One wizard page: a child window of 344 x 170 dialog units in the child background colour.
class CBridgePage : public CTDialog {
    Q_OBJECT
  public:
    explicit CBridgePage(QWidget* parent, double heightDu = 170);
};

// A label in the static-text look at (x, y) dialog units.
CTStatic* AddBridgeLabel(QWidget* parent, const char* source, double x, double y, double w,
                         double h = 10);
// An address field: empty or four dotted numbers, as an address control gives them.
QLineEdit* AddAddressEdit(QWidget* parent, double x, double y, double w = 100, double h = 13);
