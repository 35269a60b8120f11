#pragma once
// Tells the user through the tray icon when devices go offline or come back: it looks at the
// device list every few seconds and shows one notification per look that found a change.
// What changed and what the message says are decided in actions/ (CAgentState,
// MakeOnlineNotice); this class only looks and shows.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "actions/AgentState.h"
#include "protocol/wire.h"

class QSystemTrayIcon;

class CDeviceNotifier : public QObject {
    Q_OBJECT
  public:
    using DeviceSource = std::function<std::vector<ap_info_stu>()>;
    // How often the device list is looked at.
    static constexpr int kLookEveryMs = 2000;

    CDeviceNotifier(QSystemTrayIcon* tray, DeviceSource devices, QObject* parent = nullptr);

    // One look now; the notification shown, empty when there was nothing to tell.
    QString Look();

  private:
    QSystemTrayIcon* m_pTray;
    DeviceSource m_devices;
    CAgentState m_state;
    QTimer m_timer;
};
