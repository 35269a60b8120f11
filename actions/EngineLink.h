/*
 * Adapts a running AcTransmitManage engine to the CDeviceLink interface, so callers that take a
 * CDeviceLink can drive the live engine.
 */
#pragma once
// CDeviceLink over a running engine.

#include "actions/DeviceLink.h"

class AcTransmitManage;

class CEngineLink : public CDeviceLink {
  public:
    explicit CEngineLink(AcTransmitManage& engine) : engine_(engine) {}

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
    // Held by reference: the link neither owns nor copies the engine, so the engine must outlive
    // it.
    AcTransmitManage& engine_;
};
