/*
 * Builds, from discovery records, a map of which devices link to which access point, and the
 * findings about those links. Records are sorted by address and each network MAC gets one owning
 * device. Every access point gets a cell. Each linking device becomes a link in its owner's cell,
 * or in a cell for a network no record owns. Devices that neither own a cell nor link go to
 * others. Findings are kept on the link or cell and also, with their MACs and text arguments, in
 * the map's list, which FindingText turns into a sentence.
 */
#include "actions/LinkMap.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace {

constexpr int kWorkModeAp = 1;
constexpr int kWorkModeStation = 2;
constexpr int kWorkModeP2mp = 5;
// A device reporting this as its own network or its link target is skipped for owning and for
// linking.
constexpr const char* kNoMac = "00:00:00:00:00:00";

// Same rule as the backup's record text: at most min(length, width) bytes, cut at the first NUL.
std::string FieldText(const char* field, size_t width, uint8_t length) {
    const size_t n = std::min<size_t>(length, width);
    return std::string(field, std::find(field, field + n, '\0'));
}

std::string Mac6(const uint8_t* bytes) {
    return MacBytesToText(std::span<const uint8_t, 6>(bytes, 6));
}

// The band a link's channel lies in; an automatic channel says nothing, so the radio's band.
RadioBand BandOfChannel(int channel, RadioBand radio) {
    // Channel 0 means automatic, so the radio's own band is used. Channels 1 to 14 are 2.4 GHz and
    // anything higher is 5 GHz, e.g. 36.
    if (channel == 0) return radio;
    return channel <= 14 ? RadioBand::Ghz24 : RadioBand::Ghz5;
}

bool IsAccessPointMode(int work_mode) {
    // Both the access point mode and the point-to-multipoint mode serve a network. Only these own
    // cells from the start and take part in co-channel checks.
    return work_mode == kWorkModeAp || work_mode == kWorkModeP2mp;
}

// Address order, then MAC: the order every list of the map is in.
bool ByAddress(const MapDevice& a, const MapDevice& b) {
    return std::make_tuple(IpTextToNumber(a.ip), a.mac) <
           std::make_tuple(IpTextToNumber(b.ip), b.mac);
}

void AddFinding(LinkMap& map, FindingCode code, std::vector<std::string> macs,
                std::vector<std::string> args) {
    map.findings.push_back(Finding{code, std::move(macs), std::move(args)});
}

}  // namespace

const char* BandText(RadioBand band) { return band == RadioBand::Ghz24 ? "2.4 GHz" : "5 GHz"; }

const char* FindingName(FindingCode code) {
    switch (code) {
        case FindingCode::CoChannel:
            return "co-channel";
        case FindingCode::StaleChannel:
            return "stale-channel";
        case FindingCode::StaleSsid:
            return "stale-ssid";
        case FindingCode::ApOffline:
            return "ap-offline";
        case FindingCode::NotAnAp:
            return "not-an-access-point";
    }
    return "";
}

const char* FindingSource(FindingCode code) {
    switch (code) {
        case FindingCode::CoChannel:
            return "Access points %s share channel %s (%s): possible co-channel interference";
        case FindingCode::StaleChannel:
            return "%s links on channel %s but its access point %s is on channel %s: the link "
                   "will drop after the next reboot";
        case FindingCode::StaleSsid:
            return "%s links to SSID %s but its access point %s has SSID %s: the link will drop "
                   "after the next reboot";
        case FindingCode::ApOffline:
            return "%s links to access point %s, which is offline";
        case FindingCode::NotAnAp:
            return "%s links to %s, which is in station mode and serves no network";
    }
    return "";
}

// Each "%s" of the translated text takes the next argument in turn. A "%s" beyond the last
// argument is kept as it is, and extra arguments are ignored.
std::string FindingText(const Finding& finding, const Translator& tr) {
    const std::string text = Translate(tr, FindingSource(finding.code));
    std::string out;
    auto next = finding.args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "%s") == 0 && next != finding.args.end()) {
            out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

MapDevice MakeMapDevice(const ap_info_stu& r) {
    MapDevice d;
    // The MAC is taken as the record holds it, up to its first NUL, without changing its case.
    d.mac = std::string(r.mac, strnlen(r.mac, sizeof r.mac));
    d.ip = IpBytesToText(std::span<const uint8_t, 4>(r.ip));
    d.name = FieldText(r.ap_name, sizeof r.ap_name, r.ap_name_len);
    d.ssid_mac = Mac6(r.ssid_mac);
    d.ssid = FieldText(r.ssid, sizeof r.ssid, r.ssid_len);
    d.ap_type = r.ap_type;
    d.work_mode = r.work_mode;
    d.channel = r.channel;
    // rf_type 0 is 2.4 GHz, every other value is 5 GHz.
    d.band = r.rf_type == 0 ? RadioBand::Ghz24 : RadioBand::Ghz5;
    d.status = r.ap_status;
    // Every status except offline counts as online.
    d.online = r.ap_status != kStatusOffline;
    d.transparent = r.bridge_transparent != 0;
    d.tdma = r.tdmaEn != 0;
    return d;
}

// Linear search, first match. Seen cells are keyed by their owner's network MAC, unseen ones by
// the MAC their stations link to.
const MapCell* LinkMap::CellOf(const std::string& bridge_mac) const {
    for (const MapCell& c : cells)
        if (c.bridge_mac == bridge_mac) return &c;
    return nullptr;
}

LinkMap BuildLinkMap(const std::vector<ap_info_stu>& records) {
    LinkMap map;
    struct Entry {
        MapDevice device;
        std::string bridge_mac, bridge_ssid;
        int bridge_channel = 0, bridge_mode = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(records.size());
    for (const ap_info_stu& r : records) {
        // Records with an empty MAC are left out of the map entirely and of device_count.
        if (r.mac[0] == '\0') continue;
        Entry e;
        e.device = MakeMapDevice(r);
        e.bridge_mac = Mac6(r.bridge_mac);
        e.bridge_ssid = FieldText(r.bridge_ssid, sizeof r.bridge_ssid, r.bridge_ssid_len);
        e.bridge_channel = r.bridge_channel;
        e.bridge_mode = r.bridge_work_mode;
        entries.push_back(std::move(e));
    }
    map.device_count = int(entries.size());
    // Sorting first makes the owner tie-break and every list built later follow address order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return ByAddress(a.device, b.device); });

    // Which device owns which network. An access point wins over another device reporting the
    // same network MAC, the first by address among equals.
    std::unordered_map<std::string, size_t> owner;
    // The first device by address reporting a network MAC owns it. It is replaced only when it is
    // no access point and a later one is, so among several access points the first by address
    // keeps it.
    for (size_t i = 0; i < entries.size(); ++i) {
        const MapDevice& d = entries[i].device;
        if (d.ssid_mac == kNoMac) continue;
        auto [it, added] = owner.emplace(d.ssid_mac, i);
        if (!added && !IsAccessPointMode(entries[it->second].device.work_mode) &&
            IsAccessPointMode(d.work_mode))
            it->second = i;
    }

    // A device links when it is no access point itself and reports a network it goes to.
    auto links = [](const Entry& e) {
        // A device linking to its own network MAC is not counted as a link.
        return !IsAccessPointMode(e.device.work_mode) && e.bridge_mac != kNoMac &&
               e.bridge_mac != e.device.ssid_mac;
    };

    std::map<size_t, size_t> cellOfOwner;                 // entry index -> cell index
    std::map<std::string, std::vector<size_t>> unseen;    // network MAC -> linked entries
    // Creates a cell for an owner on first use and returns the same cell afterwards. The index map
    // keeps one cell per owner even when links and the access-point pass both ask.
    auto cellFor = [&](size_t ownerIndex) -> MapCell& {
        auto [it, added] = cellOfOwner.emplace(ownerIndex, map.cells.size());
        if (added) {
            MapCell cell;
            cell.ap = entries[ownerIndex].device;
            cell.bridge_mac = cell.ap.ssid_mac;
            cell.ssid = cell.ap.ssid;
            map.cells.push_back(std::move(cell));
        }
        return map.cells[it->second];
    };
    // Every access point gets a cell up front, so one with no stations still appears on the map.
    for (size_t i = 0; i < entries.size(); ++i)
        if (IsAccessPointMode(entries[i].device.work_mode)) cellFor(i);

    std::vector<bool> placed(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (!links(e)) continue;
        placed[i] = true;
        const auto o = owner.find(e.bridge_mac);
        if (o == owner.end()) {
            // No record owns this network: its links are gathered by network MAC and become unseen
            // cells after the seen ones are sorted.
            unseen[e.bridge_mac].push_back(i);
            continue;
        }
        // The owner may be a non-access-point device that reports this network. It gets a cell
        // here, flagged NotAnAp below when it is in station mode.
        MapCell& cell = cellFor(o->second);
        const MapDevice& ap = cell.ap;
        MapLink link;
        link.station = e.device;
        link.bridge_mac = e.bridge_mac;
        link.ssid = e.bridge_ssid;
        link.channel = e.bridge_channel;
        // A link to a seen owner takes that owner's band, not one derived from the link's channel.
        link.band = ap.band;
        link.link_mode = e.bridge_mode;
        const std::string& st = e.device.mac;
        if (ap.work_mode == kWorkModeStation) {
            link.findings.push_back(FindingCode::NotAnAp);
            AddFinding(map, FindingCode::NotAnAp, {st, ap.mac}, {st, ap.mac});
        }
        // An automatic channel on either side follows the other: nothing to compare.
        if (ap.channel != 0 && e.bridge_channel != 0 && ap.channel != e.bridge_channel) {
            link.findings.push_back(FindingCode::StaleChannel);
            AddFinding(map, FindingCode::StaleChannel, {st, ap.mac},
                       {st, std::to_string(e.bridge_channel), ap.mac, std::to_string(ap.channel)});
        }
        // An empty SSID on the link side is not compared.
        if (!e.bridge_ssid.empty() && e.bridge_ssid != ap.ssid) {
            link.findings.push_back(FindingCode::StaleSsid);
            AddFinding(map, FindingCode::StaleSsid, {st, ap.mac},
                       {st, '"' + e.bridge_ssid + '"', ap.mac, '"' + ap.ssid + '"'});
        }
        if (!ap.online) {
            link.findings.push_back(FindingCode::ApOffline);
            AddFinding(map, FindingCode::ApOffline, {st, ap.mac}, {st, ap.mac});
        }
        cell.stations.push_back(std::move(link));
    }

    // Cells of seen access points by address; their owners are not "without a link".
    std::sort(map.cells.begin(), map.cells.end(),
              [](const MapCell& a, const MapCell& b) { return ByAddress(a.ap, b.ap); });
    // The sort has reordered the cells, so only the owner indices of cellOfOwner are read here,
    // never its cell indices. Every owner counts as placed.
    for (const auto& [ownerIndex, cellIndex] : cellOfOwner) placed[ownerIndex] = true;

    // Unseen cells follow the sorted seen ones, in network MAC order.
    for (auto& [mac, members] : unseen) {
        MapCell cell;
        cell.seen = false;
        cell.bridge_mac = mac;
        for (size_t i : members) {
            const Entry& e = entries[i];
            // The cell's SSID is the first non-empty SSID among its stations, in address order.
            if (cell.ssid.empty()) cell.ssid = e.bridge_ssid;
            MapLink link;
            link.station = e.device;
            link.bridge_mac = mac;
            link.ssid = e.bridge_ssid;
            link.channel = e.bridge_channel;
            // Without an owner's band, the link's band comes from its channel, or from the
            // station's own band when the channel is automatic.
            link.band = BandOfChannel(e.bridge_channel, e.device.band);
            link.link_mode = e.bridge_mode;
            cell.stations.push_back(std::move(link));
        }
        map.cells.push_back(std::move(cell));
    }

    // Others are devices that neither link nor own a cell, in address order.
    for (size_t i = 0; i < entries.size(); ++i)
        if (!placed[i]) map.others.push_back(entries[i].device);

    // Access points on one fixed channel of one band: one finding per channel.
    std::map<std::pair<int, int>, std::vector<size_t>> byChannel;
    for (size_t c = 0; c < map.cells.size(); ++c) {
        const MapCell& cell = map.cells[c];
        // Only seen cells owned by an access-point-mode device on a fixed channel count. Unseen
        // cells and station-mode owners never give a co-channel finding.
        if (!cell.seen || !IsAccessPointMode(cell.ap.work_mode) || cell.ap.channel == 0) continue;
        byChannel[{int(cell.ap.band), cell.ap.channel}].push_back(c);
    }
    for (const auto& [key, group] : byChannel) {
        // One access point alone on its channel is no finding. Three on channel 6 of 2.4 GHz give
        // one map finding naming all three, and each of their cells gets the mark.
        if (group.size() < 2) continue;
        std::vector<std::string> macs;
        std::string list;
        for (size_t c : group) {
            MapCell& cell = map.cells[c];
            cell.findings.push_back(FindingCode::CoChannel);
            macs.push_back(cell.ap.mac);
            list += (list.empty() ? "" : ", ") + cell.ap.mac;
        }
        // All cells of a group share band and channel, so the first one's values stand for the
        // group. The MAC list is in address order because the cells were sorted.
        const MapDevice& first = map.cells[group.front()].ap;
        AddFinding(map, FindingCode::CoChannel, std::move(macs),
                   {list, std::to_string(first.channel), BandText(first.band)});
    }
    return map;
}
