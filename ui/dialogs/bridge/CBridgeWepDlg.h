#pragma once
// The WEP keys inside the wizard's security step: authentication, default key and four keys
// with their formats.

#include <array>

#include "common/Validation.h"
#include "ui/dialogs/bridge/BridgeLook.h"

class QComboBox;
class QLineEdit;

class CBridgeWepDlg : public CBridgePage {
    Q_OBJECT
  public:
    explicit CBridgeWepDlg(QWidget* parent);

    // Open, Key 1, ASCII everywhere, keys empty.
    void Reset();
    void SetOpen();

    int AuthType() const;    // 0 Open, 1 Share
    int DefaultKey() const;  // 0 to 3
    WepKeyTexts Keys() const;

    QComboBox* AuthCombo() const { return m_pAuth; }
    QComboBox* DefaultKeyCombo() const { return m_pDefaultKey; }
    QLineEdit* KeyEdit(int i) const { return m_pKeys[i]; }
    QComboBox* KeyTypeCombo(int i) const { return m_pTypes[i]; }

  private:
    QComboBox* m_pAuth;
    QComboBox* m_pDefaultKey;
    std::array<QLineEdit*, 4> m_pKeys{};
    std::array<QComboBox*, 4> m_pTypes{};
};
