/*
 * Every two seconds the timer calls Look. Look gives the device list and the current time in
 * seconds to the state tracker, turns the changes into an optional notice, logs it and shows it on
 * the tray for ten seconds.
 */
#include "ui/main/CDeviceNotifier.h"

#include <QSystemTrayIcon>
#include <ctime>

#include "actions/OnlineNotice.h"
#include "app/Language.h"
#include "platform/Log.h"

namespace {
constexpr int kShowMs = 10000;
}

CDeviceNotifier::CDeviceNotifier(QSystemTrayIcon* tray, DeviceSource devices, QObject* parent)
    : QObject(parent), m_pTray(tray), m_devices(std::move(devices)) {
    connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
    m_timer.start(kLookEveryMs);
}

QString CDeviceNotifier::Look() {
    if (!m_devices) return {};
    const OnlineChanges changes =
        m_state.Observe(m_devices(), static_cast<int64_t>(std::time(nullptr)));
    const auto notice = MakeOnlineNotice(changes, LanguageTranslator());
    if (!notice) return {};
    const QString text = QString::fromStdString(notice->text);
    WRITE_LOG_INFO("notification: %s", notice->text.c_str());
    // Without a tray the text is still logged and returned.
    if (m_pTray != nullptr)
        m_pTray->showMessage(QString::fromStdString(notice->title), text,
                             QSystemTrayIcon::Information, kShowMs);
    return text;
}
