/*
 * Forwards each CDeviceLink call unchanged to the engine it was built with. The one exception is
 * Send, which unpacks the byte span into the engine's pointer-and-count form.
 */
#include "actions/EngineLink.h"

#include "engine/AcTransmitManage.h"

void CEngineLink::UpdateCaptureDeviceList() { engine_.UpdateCaptureDeviceList(); }
void CEngineLink::ReleasePendingManageAp() { engine_.ReleasePendingManageAp(); }
void CEngineLink::DeletePendingManageAp() { engine_.DeletePendingManageAp(); }
void CEngineLink::DeleteUnmanagedApInfo() { engine_.DeleteUnmanagedApInfo(); }
void CEngineLink::SendDiscoverBroadcast() { engine_.SendDiscoverBroadcast(); }

bool CEngineLink::Send(const std::string& ip, uint16_t msg_type, std::span<const uint8_t> data,
                       const std::string& mac, bool retransmit) {
    // The span's size is narrowed to int for the engine's count parameter.
    return engine_.SendPacketMutilcast(ip, msg_type, data.data(), static_cast<int>(data.size()),
                                       mac, retransmit);
}

void CEngineLink::UpdateManageApIp(const std::string& mac, const std::string& ip,
                                   const std::string& new_ip) {
    engine_.UpdateManageApIp(mac, ip, new_ip);
}
