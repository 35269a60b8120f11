#include "engine/PcapCapture.h"

#include <pcap/pcap.h>

#include <atomic>

#include "platform/FrameSocket.h"
#include "platform/Log.h"

bool CPcapCapture::FindAllDevices(std::vector<std::string>& names) {
    names.clear();
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* all = nullptr;
    if (pcap_findalldevs(&all, error) != 0) {
        return false;
    }
    for (pcap_if_t* d = all; d != nullptr; d = d->next) {
        if (d->name != nullptr) {
            names.emplace_back(d->name);
        }
    }
    pcap_freealldevs(all);
    return true;
}

bool CPcapCapture::SendFrame(const std::string& device, std::span<const uint8_t> frame) {
    // Through the raw socket the program opened at start, before it gave up its capabilities.
    std::string why;
    if (platform::SendRawFrame(device, frame, &why)) return true;
    // Without CAP_NET_RAW at start every discovery pass fails here the same way: say why once.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        WRITE_LOG_ERROR(
            "ARP announcement not sent on %s: %s. Discovery still works; the raw frame needs "
            "root or the CAP_NET_RAW capability (the package sets it with setcap)",
            device.c_str(), why.c_str());
    return false;
}
