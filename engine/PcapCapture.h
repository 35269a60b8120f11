#pragma once
// The real CCaptureLibrary: the device list from libpcap (pcap_findalldevs, which needs no
// privilege) and the one raw frame the engine puts on an adapter (the ARP announcement), sent
// through the send-only raw socket the program opened at start (platform/FrameSocket.h).

#include "engine/EngineIo.h"

class CPcapCapture : public CCaptureLibrary {
  public:
    bool FindAllDevices(std::vector<std::string>& names) override;
    bool SendFrame(const std::string& device, std::span<const uint8_t> frame) override;
};
