#pragma once
// What the list pages use of the store, the engine and the desktop. The program binds them to
// the store and engine singletons; tests bind the store to their own and the engine calls to
// fakes or to an engine of their own, so a page never needs the process-wide engine.
// Engine calls may be made from page worker threads.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actions/DeviceLink.h"
#include "common/Validation.h"
#include "protocol/wire.h"

class AcTransmitManage;
class QDialog;
class CSqlManagement;

struct PageServices {
    CSqlManagement* store = nullptr;

    std::function<void(std::vector<ap_info_stu>& list, int limit, const char* filter)>
        GetPendingManageApList;
    std::function<void()> UpdateCaptureDeviceList;
    std::function<void()> ReleasePendingManageAp;
    std::function<void()> DeletePendingManageAp;
    std::function<void()> DeleteUnmanagedApInfo;
    std::function<void()> SendDiscoverBroadcast;
    std::function<bool(const std::string& ip, uint16_t msgType, const uint8_t* data, int len,
                       const std::string& mac, bool retransmit)>
        SendPacketMutilcast;
    // The engine's survey-answered flag (cleared by sending a survey request).
    std::function<bool()> SearchApDone;
    // Tells the device table the address an IP-set request is about to give a device.
    std::function<void(const std::string& mac, const std::string& ip, const std::string& newIp)>
        UpdateManageApIp;
    // Opens an address in the desktop's browser.
    std::function<void(const QString& url)> OpenUrl;
    // Message boxes: a warning with an empty caption, and an OK/Cancel question (true for OK).
    std::function<void(const QString& text)> Warning;
    std::function<bool(const QString& text)> Confirm;
    // A failed input check's message in the box its kind asks for.
    std::function<void(MessageKind kind, const QString& text)> ShowMessage;
    // Runs a page's modal dialog (exec() in the program).
    std::function<void(QDialog& dialog)> RunDialog;
    // Runs the waiting dialog modally (seconds, rediscovery, rounds).
    std::function<void(int seconds, bool rediscover, int rounds)> RunWait;
    // Turns the navigation panel's buttons on or off (off while the Status page searches).
    std::function<void(bool enabled)> EnableNavigation;
    // The page container's auto-refresh flag.
    std::function<void(bool on)> SetAutoRefresh;
    // File dialogs: the file name chosen, or empty when cancelled. Saving asks before an
    // existing file is replaced.
    std::function<QString(const QString& caption, const QString& filter, const QString& suggested)>
        ChooseSaveFile;
    std::function<QString(const QString& caption, const QString& filter)> ChooseOpenFile;

    // Every entry bound to `engine` and `store` (either may be null: those calls then do
    // nothing) and to the program's own message boxes, wait dialog and main window.
    static PageServices ForEngine(AcTransmitManage* engine, CSqlManagement* store);
    // The program's binding: the application object's engine and store.
    static PageServices Default();
};

// The engine entries of a PageServices as the shared actions take them; an unset entry does
// nothing (a send through it reports failure).
class CPageLink : public CDeviceLink {
  public:
    explicit CPageLink(const PageServices& services) : s_(services) {}

    void UpdateCaptureDeviceList() override;
    void ReleasePendingManageAp() override;
    void DeletePendingManageAp() override;
    void DeleteUnmanagedApInfo() override;
    void SendDiscoverBroadcast() override;
    bool Send(const std::string& ip, uint16_t msg_type, std::span<const uint8_t> data,
              const std::string& mac, bool retransmit) override;
    void UpdateManageApIp(const std::string& mac, const std::string& ip,
                          const std::string& new_ip) override;

  private:
    const PageServices& s_;
};
