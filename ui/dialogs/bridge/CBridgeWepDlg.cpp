/*
 * Holds the WEP settings shown inside the security step: an Open/Share combo, a default-key combo
 * and four key fields, each with an ASCII/Hex combo. The constructor lays them out and calls
 * Reset; the getters turn the combos' item data into the numbers the security form stores.
 */
#include "ui/dialogs/bridge/CBridgeWepDlg.h"

#include <QComboBox>
#include <QLineEdit>

#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"

CBridgeWepDlg::CBridgeWepDlg(QWidget* parent) : CBridgePage(parent, 92) {
    AddBridgeLabel(this, "Encryption_Type", 0, 2, 70);
    m_pAuth = new QComboBox(this);
    m_pAuth->setGeometry(DuRect(74, 0, 80, 13));
    m_pAuth->addItem(QStringLiteral("Open"), 0);
    m_pAuth->addItem(QStringLiteral("Share"), 1);

    AddBridgeLabel(this, "Default_key", 170, 2, 60);
    m_pDefaultKey = new QComboBox(this);
    m_pDefaultKey->setGeometry(DuRect(234, 0, 80, 13));
    // Item data is the zero-based index, so "Key 1" gives 0.
    for (int i = 0; i < 4; ++i) m_pDefaultKey->addItem(QStringLiteral("Key %1").arg(i + 1), i);

    static constexpr const char* kLabels[4] = {"Key1", "Key2", "Key3", "Key4"};
    for (int i = 0; i < 4; ++i) {
        // Rows are 18 dialog units apart, starting at 19, below the authentication row.
        const double y = 19 + i * 18;
        AddBridgeLabel(this, kLabels[i], 0, y + 2, 70);
        m_pKeys[i] = new QLineEdit(this);
        m_pKeys[i]->setGeometry(DuRect(74, y, 160, 13));
        m_pKeys[i]->setMaxLength(26);
        MarkAsDataControl(m_pKeys[i]);
        m_pTypes[i] = new QComboBox(this);
        m_pTypes[i]->setGeometry(DuRect(240, y, 74, 13));
        m_pTypes[i]->addItem(QStringLiteral("ASCII"), 0);
        m_pTypes[i]->addItem(QStringLiteral("Hex"), 1);
    }
    TranslateDialog(this);
    Reset();
}

void CBridgeWepDlg::Reset() {
    SetOpen();
    m_pDefaultKey->setCurrentIndex(0);
    for (int i = 0; i < 4; ++i) {
        m_pKeys[i]->clear();
        m_pTypes[i]->setCurrentIndex(0);
    }
}

void CBridgeWepDlg::SetOpen() { m_pAuth->setCurrentIndex(0); }

int CBridgeWepDlg::AuthType() const { return m_pAuth->currentData().toInt(); }
int CBridgeWepDlg::DefaultKey() const { return m_pDefaultKey->currentData().toInt(); }

WepKeyTexts CBridgeWepDlg::Keys() const {
    WepKeyTexts k;
    for (int i = 0; i < 4; ++i) {
        k.key[i] = m_pKeys[i]->text().toStdU16String();
        // A key counts as hex only when its type combo's data is 1, the Hex item.
        k.hex[i] = m_pTypes[i]->currentData().toInt() == 1;
    }
    return k;
}
