#pragma once
// The wizard's address step: the addresses the device keeps as a station. Each time the wizard
// moves on to it, it shows the device's recorded addresses again; on Next it checks them (the
// wizard's address rules, then whether another device already has the address) and fills the
// order's address part.

#include <functional>

#include "common/Validation.h"
#include "protocol/wire.h"
#include "ui/dialogs/bridge/BridgeLook.h"

class CTStatic;

class CBridgeIPSetDlg : public CBridgePage {
    Q_OBJECT
  public:
    explicit CBridgeIPSetDlg(QWidget* parent);

    void Init(const ip_block& block);
    bool CheckAndFill(ip_block& block, const IpListSource& storedIps,
                      const std::function<void(const QString&)>& warn);
    IpSetTexts Texts() const;

    QLineEdit* AddressEdit(int i) const { return m_pEdits[i]; }  // ip, mask, gateway, dns1, dns2
    CTStatic* Hint() const { return m_pHint; }

  private:
    ip_block m_initial{};
    QLineEdit* m_pEdits[5];
    CTStatic* m_pHint;
};
