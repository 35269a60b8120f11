/*
 * Builds a broadcast ARP request from the adapter's MAC and dotted address. The destination and
 * target MAC are all ones, the sender and target IP are both that address, and the padding stays
 * zero from f{}.
 */
#include "protocol/ArpFrame.h"

#include <cstring>

#include "common/ValueTables.h"

arp_announce_frame BuildArpFrame(const uint8_t mac[6], const char* ip) {
    arp_announce_frame f{};
    std::memset(f.eth_dest, 0xff, sizeof f.eth_dest);
    std::memcpy(f.eth_source, mac, 6);
    f.ether_type = kEtherTypeArp;
    f.hw_type = kArpHwEthernet;
    f.proto_type = kEtherTypeIpv4;
    f.hw_len = 6;
    f.proto_len = 4;
    f.operation = kArpOpRequest;
    std::memcpy(f.sender_mac, mac, 6);
    const IpBytes address = IpTextToBytes(ip);
    std::memcpy(f.sender_ip, address.data(), 4);
    std::memset(f.target_mac, 0xff, sizeof f.target_mac);
    std::memcpy(f.target_ip, address.data(), 4);
    return f;
}
