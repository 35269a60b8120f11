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

  private:
    AcTransmitManage& engine_;
};
