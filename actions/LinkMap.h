#pragma once
// The wireless links of the segment, worked out from what every device reports of itself: an
// access point's own network MAC (ssid_mac) and, for a device linked to another network, that
// network's MAC, SSID and channel (bridge_mac, bridge_ssid, bridge_channel). The map and
// `merrowin-cli links` both show this and nothing else.
//
// Cells: every device in AP or point-to-multipoint mode, and any other device some link goes
// to, with the devices linked to its network. Links to a network no stored device owns are
// grouped by that network's MAC as "access point not seen". The rest have no wireless link.
//
// Findings are what an operator acts on; each has a code (stable, for scripts) and an English
// source text with %s places, looked up in the language files like every other text.

#include <string>
#include <vector>

#include "common/ValueTables.h"
#include "protocol/wire.h"

enum class RadioBand { Ghz24, Ghz5 };
// "2.4 GHz" / "5 GHz".
const char* BandText(RadioBand band);

// One device as the map shows it.
struct MapDevice {
    std::string mac, ip, name;
    std::string ssid_mac, ssid;  // its own wireless network
    int ap_type = 0;
    int work_mode = 0;
    int channel = 0;  // 0: automatic
    RadioBand band = RadioBand::Ghz5;
    int status = 0;  // ap_status
    bool online = false;
    bool transparent = false;
    bool tdma = false;
};

enum class FindingCode {
    CoChannel,     // two or more access points on one channel and band
    StaleChannel,  // a station's link channel is not its access point's channel
    StaleSsid,     // a station's link SSID is not its access point's SSID
    ApOffline,     // a station's access point is offline
    NotAnAp,       // a link goes to a device that is itself a station
};
// "co-channel", "stale-channel", "stale-ssid", "ap-offline", "not-an-access-point".
const char* FindingName(FindingCode code);

struct Finding {
    FindingCode code;
    std::vector<std::string> macs;  // the devices it is about, the station (or first AP) first
    // The values of the text's %s places, in order.
    std::vector<std::string> args;
};
// The finding's English source text (the language lookup key), with %s places.
const char* FindingSource(FindingCode code);
// The text with its places filled, through `tr` (none: English).
std::string FindingText(const Finding& finding, const Translator& tr = {});

// A device linked to a network, and the link as it reports it.
struct MapLink {
    MapDevice station;
    std::string bridge_mac;  // the network it goes to
    std::string ssid;        // bridge_ssid
    int channel = 0;         // bridge_channel
    RadioBand band = RadioBand::Ghz5;
    int link_mode = 0;                  // bridge_work_mode
    std::vector<FindingCode> findings;  // those about this link
};

struct MapCell {
    bool seen = true;  // false: no stored device owns the network
    MapDevice ap;      // seen only
    std::string bridge_mac;  // the network's MAC (the access point's ssid_mac when seen)
    std::string ssid;        // the network's SSID as its access point or its stations say
    std::vector<MapLink> stations;
    std::vector<FindingCode> findings;  // those about the access point itself
};

struct LinkMap {
    std::vector<MapCell> cells;     // seen access points by address, then the unseen by MAC
    std::vector<MapDevice> others;  // no wireless link, by address
    std::vector<Finding> findings;
    int device_count = 0;

    // The cell of a seen access point or of an unseen network with this MAC, or null.
    const MapCell* CellOf(const std::string& bridge_mac) const;
};

// The map of these stored devices (records with their link fields, as the store's
// GetApLinkList gives them). Devices without a MAC are left out.
LinkMap BuildLinkMap(const std::vector<ap_info_stu>& records);

// The device fields of a record, as the map and the front ends show them.
MapDevice MakeMapDevice(const ap_info_stu& record);
