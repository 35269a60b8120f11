#pragma once
// What a user action needs of the engine: the calls of a search, the one send and the address
// update before an IP-set request. The actions take this interface, so a front end may bind it
// to the running engine (CEngineLink) or a test to a fake that records what was asked.

#include <cstdint>
#include <span>
#include <string>

class CDeviceLink {
  public:
    virtual ~CDeviceLink() = default;

    virtual void UpdateCaptureDeviceList() = 0;
    virtual void ReleasePendingManageAp() = 0;
    virtual void DeletePendingManageAp() = 0;
    virtual void DeleteUnmanagedApInfo() = 0;
    virtual void SendDiscoverBroadcast() = 0;
    // One request to a device through every local address of its subnet; with `retransmit`
    // the engine resends it until the device answers. True when it went out.
    virtual bool Send(const std::string& ip, uint16_t msg_type, std::span<const uint8_t> data,
                      const std::string& mac, bool retransmit) = 0;
    // Tells the device table the address an IP-set request is about to give the device, so its
    // answer from the new address still finds it.
    virtual void UpdateManageApIp(const std::string& mac, const std::string& ip,
                                  const std::string& new_ip) = 0;
};
