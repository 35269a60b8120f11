/*
 * Turns command-line options and an optional ini file into a SimConfig with one DeviceSetup per
 * simulated device. ParseSimArgs first gathers options, with the command line taking precedence
 * over the [simulator] section. It then builds default devices with DefaultDevice and reshapes
 * them with ApplyTopology. Device keys from [all], then from [device ...] sections, then from
 * --set/--fault are applied in that order through ApplyDeviceKey, so later ones win. ResolveLinks
 * then fills each station's link fields from its peer. Parsing stops at the first bad input and
 * leaves a message in the error string.
 */
#include "tools/devsim/SimConfig.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "common/DeviceText.h"
#include "common/OperateFileIni.h"
#include "common/TextCodec.h"
#include "common/ValueTables.h"

namespace devsim {

// Returns the help text. ParseSimArgs passes it back through `error` for --help and appends it to
// messages about unknown or incomplete arguments.
const char* SimUsage() {
    return "Usage: merrowin-devsim [options]\n"
           "Simulates devices of the Merrowin protocol. It runs only inside a lab network, as\n"
           "root; the quickest way is merrowin-lab, which makes the lab, starts the simulator\n"
           "and runs a program on the PC side:\n"
           "  sudo merrowin-lab try --devices 20 -- merrowin-cli discover\n"
           "By hand: merrowin-lab up NAME; merrowin-lab dev NAME merrowin-devsim --count 20\n"
           "\n"
           "Options:\n"
           "  --count N            devices to simulate (default 1, at most 16384)\n"
           "  --first-ip A.B.C.D   address of device 0; the others follow (default 198.51.100.3,\n"
           "                       or 198.18.0.3 for more than 252 devices)\n"
           "  --mask M             subnet mask (default 255.255.255.0, /22 for the large plan)\n"
           "  --gateway G          gateway and DNS reported (default the .1 of the subnet)\n"
           "  --first-mac MAC      MAC of device 0 (default 02:4d:57:00:00:01)\n"
           "  --iface NAME         interface to use (default the first one up, not loopback)\n"
           "  --heartbeat MS       heartbeat period (default 5000)\n"
           "  --reboot-time MS     silence of a reboot (default 8000)\n"
           "  --flash-time MS      flashing time of an upgrade (default 10000)\n"
           "  --tftp-port P        port of the PC's file server (default 69)\n"
           "  --trace FILE         one JSON line per datagram received or sent\n"
           "  --duration S         stop after S seconds (default: run until a signal)\n"
           "  --seed N             seed of the fault dice (default 1)\n"
           "  --topology T         default: every fourth device a station of the one before;\n"
           "                       cells: an access point and four stations per cell, two\n"
           "                       access points on one channel, a station with a stale\n"
           "                       channel, one with a stale SSID, one linked to an access\n"
           "                       point that is not simulated and a router without a link\n"
           "  --config FILE        ini file: [simulator] options, [all] and [device N] keys\n"
           "  --set KEY=VALUE[@DEVICES]   a device key for all devices or a list (0,3-5)\n"
           "  --fault KIND[=VALUE][@DEVICES]   same as --set, VALUE defaults to 1\n"
           "  --help               this text\n"
           "  --version            the version\n"
           "\n"
           "Device keys (--set, [all], [device N]):\n"
           "  name, ssid, ip, mask, gateway, dns1, dns2, mac, type, version, work_mode,\n"
           "  mode_switch, channel, uptime, rf_type, network_mode, bandwidth, country,\n"
           "  tx_power, secure_mode, cipher, psk, vlan_en, vlan_id, transparent, tdma, wl_dfs,\n"
           "  link_to=N (a station of device N's network), bridge_mac, bridge_ssid,\n"
           "  bridge_channel.\n"
           "\n"
           "Fault keys (--fault):\n"
           "  drop=SHARE, delay=MS, twice, hb_stop_after=S, hb_flood=N (N more heartbeats a\n"
           "  second, from acknowledgement until release), move_after=S, move_to=IP,\n"
           "  bad_magic=SHARE, short=SHARE, oversize=SHARE, giant=SHARE, icount_over,\n"
           "  bad_utf8_name, bridge_fail, survey_per=N.\n";
}

namespace {

// Enough for the 10,000-device benchmarks; the devices share the sockets, so only memory grows.
constexpr long kMaxDevices = 16384;

// Lower-cases byte by byte. The cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The shared Trim, as an owned string for the option parser.
std::string Trimmed(const std::string& s) { return std::string(Trim(s)); }

// Accepts only dotted-quad text through inet_pton. On success the address stays in network byte
// order, the same order the record fields use. `out` is left untouched on failure.
bool ParseIp(const std::string& text, in_addr_t& out) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    out = a.s_addr;
    return true;
}

bool ParseMac(const std::string& text, std::array<uint8_t, 6>& out) {
    const auto mac = ParseMacText(text);
    if (!mac) return false;
    out = *mac;
    return true;
}

// Accepts the whole string as one integer within [lo, hi]. Base 0 lets "0x1f" parse as hex and a
// leading 0 as octal, so "010" gives 8. Trailing text such as "5s" fails, and so does empty text.
bool ParseLong(const std::string& text, long lo, long hi, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

// A share is a probability in [0, 1]. The negated test also rejects NaN, which fails both
// comparisons.
bool ParseShare(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(v >= 0 && v <= 1)) return false;
    out = v;
    return true;
}

// Fills a fixed-width text field and its length byte. Fields exactly kDeviceTextBudget wide go
// through WriteDeviceTextField. Any other width is zero-filled and gets the leading bytes: 40
// bytes into a 32-byte field keep the first 32 and set len to 32.
void SetText(char* field, uint8_t& len, size_t width, const std::string& text) {
    std::span<uint8_t> f(reinterpret_cast<uint8_t*>(field), width);
    if (width == kDeviceTextBudget) {
        len = WriteDeviceTextField(text, f);  // never splits a character
    } else {
        std::fill(f.begin(), f.end(), 0);
        const size_t n = std::min(text.size(), width);
        std::copy_n(text.begin(), n, f.begin());
        len = static_cast<uint8_t>(n);
    }
}

// Adds k in host order so the carry crosses octets: a last octet of 255 plus 1 becomes 0, and the
// octet before it goes up by one.
in_addr_t AddHost(in_addr_t ip, uint32_t k) { return htonl(ntohl(ip) + k); }

struct Pair {
    std::string key, value, devices;  // devices: "all" or a list
};

// "key=value@devices" -> Pair
bool SplitPair(const std::string& arg, const char* defaultValue, Pair& p, std::string& error) {
    // Splits at the last '@' so the value itself may hold '@'. For example, "ssid=a@b@0" gives
    // value "a@b" for device 0. Without any '@' the pair applies to all devices.
    std::string body = arg;
    p.devices = "all";
    const auto at = body.rfind('@');
    if (at != std::string::npos) {
        p.devices = body.substr(at + 1);
        body = body.substr(0, at);
    }
    // Splits at the first '=', so a value may contain '='. With no '=', --fault keys get
    // defaultValue ("twice@2" becomes twice=1 for device 2), while --set passes null and gets an
    // error. Keys are trimmed and lower-cased; values are only trimmed.
    const auto eq = body.find('=');
    if (eq == std::string::npos) {
        if (!defaultValue) {
            error = "expected KEY=VALUE: '" + arg + "'";
            return false;
        }
        p.key = Lower(Trimmed(body));
        p.value = defaultValue;
    } else {
        p.key = Lower(Trimmed(body.substr(0, eq)));
        p.value = Trimmed(body.substr(eq + 1));
    }
    return true;
}

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // lower-case keys, first wins
};

// The file through the shared ini reader; every key is kept, in file order, so that unknown
// ones can be reported. Lines starting with '#' are comments here too.
bool ReadIni(const std::string& path, std::vector<IniSection>& out, std::string& error) {
    // Opens the file once just to report an unreadable path with its own message before handing it
    // to the shared reader.
    if (!std::ifstream(path)) {
        error = "cannot read config file " + path;
        return false;
    }
    const COperateFileIni file = COperateFileIni::Load(path);
    for (const COperateFileIni::Section& s : file.Sections()) {
        IniSection section{s.name, {}};
        for (const auto& [key, value] : s.entries) {
            if (!key.starts_with('#')) section.keys.emplace_back(key, value);
        }
        out.push_back(std::move(section));
    }
    return true;
}

}  // namespace

// Turns "all" (in any case) or a comma list of indexes and ranges into sorted, unique device
// indexes. Entries at or beyond `count` are dropped without error, so with count 5, "5,3-4,4"
// yields 3 and 4. Any of these fails the whole list: an empty entry (as left by a trailing comma),
// a reversed range such as "4-3", or a value above 1<<20.
bool ParseDeviceList(const std::string& text, int count, std::vector<int>& out) {
    out.clear();
    if (Lower(Trimmed(text)) == "all") {
        for (int i = 0; i < count; ++i) out.push_back(i);
        return true;
    }
    size_t pos = 0;
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    // The final item ends at t.size() and sets pos to size+1, which ends the loop. A list ending
    // in a comma therefore still reads one more, empty, item.
    while (pos <= t.size()) {
        size_t comma = t.find(',', pos);
        if (comma == std::string::npos) comma = t.size();
        const std::string item = Trimmed(t.substr(pos, comma - pos));
        long a, b;
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            if (!ParseLong(item, 0, 1 << 20, a)) return false;
            b = a;
        } else if (!ParseLong(Trimmed(item.substr(0, dash)), 0, 1 << 20, a) ||
                   !ParseLong(Trimmed(item.substr(dash + 1)), 0, 1 << 20, b) || b < a) {
            return false;
        }
        for (long i = a; i <= b && i < count; ++i) out.push_back(static_cast<int>(i));
        pos = comma + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Builds device `index` from the address and MAC plan. Fields vary with the index through modular
// cycles, so consecutive devices mix types, modes, bands and security settings. No faults are set
// here.
DeviceSetup DefaultDevice(int index, in_addr_t firstIp, in_addr_t mask, in_addr_t gateway,
                          const std::array<uint8_t, 6>& firstMac) {
    // Varied, plausible devices: a mix of models, modes, bands and security settings.
    static constexpr uint16_t kTypes[] = {257, 14, 6, 10, 4, 272, 1, 268, 15, 263, 12, 277};
    static constexpr uint8_t kSecure[] = {3, 0, 4, 2, 3, 1};
    static constexpr uint8_t k5gChannels[] = {0, 36, 40, 44, 149, 157, 161};
    static constexpr uint8_t k24Channels[] = {0, 1, 6, 11};
    const unsigned i = static_cast<unsigned>(index);

    DeviceSetup d;
    d.apType = kTypes[i % std::size(kTypes)];
    // Treats the last three MAC bytes as a 24-bit number and adds the index: ...:00:00:ff with
    // index 2 gives ...:01:01. The first three bytes never change, and past ffffff the byte casts
    // wrap.
    uint32_t low = (static_cast<uint32_t>(firstMac[3]) << 16) | (firstMac[4] << 8) | firstMac[5];
    low += i;
    d.mac = firstMac;
    d.mac[3] = static_cast<uint8_t>(low >> 16);
    d.mac[4] = static_cast<uint8_t>(low >> 8);
    d.mac[5] = static_cast<uint8_t>(low);

    ap_info_stu& r = d.record;
    // i%4==1 gives work mode 2, otherwise i%7==3 gives 5, otherwise 1. So indexes 1 and 5 get 2,
    // indexes 3 and 10 get 5, and index 4 gets 1.
    r.work_mode = (i % 4 == 1) ? 2 : (i % 7 == 3) ? 5 : 1;
    r.mode_btn_status = r.work_mode == 2 ? 2 : 1;
    // Staggers uptimes with hours cycling over 48, plus 17 s per index, plus 60 s. Index 50 gives
    // 7200+850+60 = 8110.
    r.up_time = 3600u * (i % 48) + 17u * i + 60u;
    r.ip_mode = 1;
    // Devices take consecutive addresses from firstIp, and DNS1 is set to the gateway.
    const in_addr_t ip = AddHost(firstIp, i);
    std::memcpy(r.ip, &ip, 4);
    std::memcpy(r.ip_mask, &mask, 4);
    std::memcpy(r.ip_gateway, &gateway, 4);
    std::memcpy(r.ip_dns1, &gateway, 4);
    char text[40];
    std::snprintf(text, sizeof text, "devsim-%03u", i);
    SetText(r.ap_name, r.ap_name_len, sizeof r.ap_name, text);
    std::snprintf(text, sizeof text, "V2.%u.%u build 2024%02u", 3 + i % 3, i % 10, 1 + i % 12);
    SetText(r.version, r.version_len, sizeof r.version, text);
    r.restart_en = 0;
    r.restart_type = 0x7f;
    r.restart_time = 180;  // 03:00
    r.rf_count = 1;
    r.rf_en = 1;
    // Devices with i%3==2 get rf_type 0, 2.4 GHz settings and a channel from k24Channels; the
    // others use k5gChannels. Each list is indexed by the index modulo its length.
    r.rf_type = (i % 3 == 2) ? 0 : 1;
    r.country_code = (i % 2) ? 31 : 4;
    if (r.rf_type) {
        r.network_mode = 1;
        r.bandwidth = 2;
        r.channel = k5gChannels[i % std::size(k5gChannels)];
    } else {
        r.network_mode = 4;
        r.bandwidth = 0;
        r.channel = k24Channels[i % std::size(k24Channels)];
    }
    r.expand_channel = 0;
    r.tx_power = 20;
    r.tx_power_min = 1;
    r.tx_power_max = 27;
    r.ssid_rf_type = r.rf_type;
    r.ssid_id = 0;
    r.ssid_hide = 0;
    std::memcpy(r.ssid_mac, d.mac.data(), 6);
    r.ssid_mac[0] ^= 0x04;  // the radio has a MAC of its own
    std::snprintf(text, sizeof text, "merrowin-%03u", i);
    SetText(r.ssid, r.ssid_len, sizeof r.ssid, text);
    r.secure_mode = kSecure[i % std::size(kSecure)];
    r.wpapsk_auth_type = static_cast<uint8_t>(i % 3);
    std::snprintf(text, sizeof text, "simkey%04u", i);
    SetText(r.wpapsk_key_value, r.wpapsk_key_value_len, sizeof r.wpapsk_key_value, text);
    r.wpapsk_key_time = 3600;
    r.wep_key_index = 1;
    SetText(r.wep_key_value0, r.wep_key_value0_len, sizeof r.wep_key_value0, "12345");
    r.wpa_radius_port = 1812;
    r.wpa_key_time = 3600;
    r.ssid_count = 1;
    // A station links to the previous device; i is at least 1 here because i%4==1. The bridge MAC
    // is rebuilt from low-1 with the same first-byte XOR as the radio MAC. ResolveLinks later
    // overwrites these fields from the peer's actual record.
    if (r.work_mode == 2) {
        // A station is linked to the device before it (settled by ResolveLinks).
        d.linkTo = index - 1;
        r.bridge_work_mode = 2;
        std::array<uint8_t, 6> peer = firstMac;
        const uint32_t pl = low - 1;
        peer[3] = static_cast<uint8_t>(pl >> 16);
        peer[4] = static_cast<uint8_t>(pl >> 8);
        peer[5] = static_cast<uint8_t>(pl);
        peer[0] ^= 0x04;
        std::memcpy(r.bridge_mac, peer.data(), 6);
        r.bridge_channel = r.channel;
        std::snprintf(text, sizeof text, "merrowin-%03u", i - 1);
        SetText(r.bridge_ssid, r.bridge_ssid_len, sizeof r.bridge_ssid, text);
    }
    r.vlan_en = 0;
    r.vlan_id = 1;
    r.vlan_id_wlan = 1;
    r.vlan_id_lan = 1;
    // Transparent bridging follows index parity, and TDMA is on for multiples of three.
    r.bridge_transparent = static_cast<uint8_t>(i % 2);
    r.tdmaEn = static_cast<uint8_t>(i % 3 == 0);
    r.vlan_pvid = 1;
    r.vlan_id_lan3 = 1;
    r.vlan_id_lan4 = 1;
    r.wl_dfs = 0;
    return d;
}

// Only the Cells plan changes anything; Default keeps DefaultDevice's stations at i%4==1. Example:
// index 12 is in cell 2 and becomes a station linked to device 10. Device 10 gets work mode 5
// because 2%3==2, and channel kChannels[2].
void ApplyTopology(Topology topology, std::vector<DeviceSetup>& devices) {
    if (topology != Topology::Cells) return;
    // Cell k: device 5k is its access point (every third one point-to-multipoint), the next
    // four its stations. Each cell on a channel of its own, but cells 0 and 1 share one.
    static constexpr uint8_t kChannels[] = {36, 36, 40, 44, 48, 149, 153, 157, 161, 165};
    const int n = static_cast<int>(devices.size());
    for (int i = 0; i < n; ++i) {
        DeviceSetup& d = devices[i];
        ap_info_stu& r = d.record;
        const int cell = i / 5;
        if (i % 5 == 0) {
            r.work_mode = cell % 3 == 2 ? 5 : 1;
            r.mode_btn_status = 1;
            r.rf_type = 1;
            r.network_mode = 1;
            r.bandwidth = 2;
            // Cells beyond the tenth reuse the channel list cyclically, so cell 10 is on
            // kChannels[0] again.
            r.channel = kChannels[cell % std::size(kChannels)];
            d.linkTo = -1;
        } else {
            r.work_mode = 2;
            // Stations keep their own radio settings from DefaultDevice. Their bridge channel,
            // SSID and MAC come from the cell's access point in ResolveLinks.
            r.mode_btn_status = 2;
            d.linkTo = cell * 5;
        }
        // Clearing the overrides makes ResolveLinks take link details from linkTo alone; the
        // special devices below set theirs again. Device keys applied later in ParseSimArgs can
        // still override all of this.
        d.bridgeMac.reset();
        d.bridgeSsid.reset();
        d.bridgeChannel.reset();
    }
    // A station whose link still has the channel its access point had before.
    if (n > 2) devices[2].bridgeChannel = 165;
    // A station whose link still has the SSID its access point had before.
    if (n > 9) devices[8].bridgeSsid = "old-name";
    // The last device: a station of an access point that is not simulated.
    if (n > 5) {
        DeviceSetup& far = devices[n - 1];
        // With no link index, ResolveLinks uses only the explicit bridge MAC, SSID and channel set
        // here.
        far.linkTo = -1;
        far.record.work_mode = 2;
        far.bridgeMac = std::array<uint8_t, 6>{0x06, 0x4d, 0x57, 0xff, 0xff, 0xfe};
        far.bridgeSsid = "far-tower";
        far.bridgeChannel = 157;
    }
    // The one before: a router with no wireless link.
    if (n > 7) {
        DeviceSetup& router = devices[n - 2];
        router.linkTo = -1;
        router.record.work_mode = 7;
        router.record.mode_btn_status = 1;
    }
}

// Copies each linked device's bridge fields from its peer: the peer's radio MAC (ssid_mac),
// channel, and SSID bytes and length. An index out of range or pointing at the device itself is
// ignored. Explicit bridgeMac/Ssid/Channel overrides are applied afterwards and win, which is how
// a stale channel or SSID is simulated. Device order does not matter, because only bridge fields
// are written and only ssid_mac, channel and ssid are read.
void ResolveLinks(std::vector<DeviceSetup>& devices) {
    for (DeviceSetup& d : devices) {
        ap_info_stu& r = d.record;
        if (d.linkTo >= 0 && d.linkTo < static_cast<int>(devices.size()) &&
            &devices[d.linkTo] != &d) {
            const ap_info_stu& peer = devices[d.linkTo].record;
            r.bridge_work_mode = 2;
            std::memcpy(r.bridge_mac, peer.ssid_mac, 6);
            r.bridge_channel = peer.channel;
            std::memcpy(r.bridge_ssid, peer.ssid, sizeof r.bridge_ssid);
            r.bridge_ssid_len = peer.ssid_len;
        }
        if (d.bridgeMac) {
            r.bridge_work_mode = 2;
            std::memcpy(r.bridge_mac, d.bridgeMac->data(), 6);
        }
        if (d.bridgeSsid) SetText(r.bridge_ssid, r.bridge_ssid_len, sizeof r.bridge_ssid, *d.bridgeSsid);
        if (d.bridgeChannel) r.bridge_channel = static_cast<uint8_t>(*d.bridgeChannel);
    }
}

// Applies one key to one device, returning false with a message in `error` for an unknown key or
// an out-of-range value. Branches that use the lambdas return their result at once; the others
// fall through to the final true. Text keys never fail, because SetText shortens overlong text.
bool ApplyDeviceKey(DeviceSetup& d, const std::string& key, const std::string& value,
                    std::string& error) {
    ap_info_stu& r = d.record;
    FaultSet& f = d.faults;
    long n = 0;
    in_addr_t a = 0;
    auto bad = [&] {
        error = "bad value for " + key + ": '" + value + "'";
        return false;
    };
    auto u8 = [&](uint8_t& field) {
        if (!ParseLong(value, 0, 255, n)) return bad();
        field = static_cast<uint8_t>(n);
        return true;
    };
    auto u16 = [&](LeU16& field) {
        if (!ParseLong(value, 0, 65535, n)) return bad();
        field = static_cast<uint16_t>(n);
        return true;
    };
    auto addr = [&](uint8_t* field) {
        if (!ParseIp(value, a)) return bad();
        std::memcpy(field, &a, 4);
        return true;
    };
    auto share = [&](double& field) { return ParseShare(value, field) ? true : bad(); };
    auto flag = [&](bool& field) {
        if (!ParseLong(value, 0, 1, n)) return bad();
        field = n != 0;
        return true;
    };

    if (key == "name") {
        SetText(r.ap_name, r.ap_name_len, sizeof r.ap_name, value);
    } else if (key == "ssid") {
        SetText(r.ssid, r.ssid_len, sizeof r.ssid, value);
    } else if (key == "version") {
        SetText(r.version, r.version_len, sizeof r.version, value);
    } else if (key == "psk") {
        SetText(r.wpapsk_key_value, r.wpapsk_key_value_len, sizeof r.wpapsk_key_value, value);
    } else if (key == "ip") {
        return addr(r.ip);
    } else if (key == "mask") {
        return addr(r.ip_mask);
    } else if (key == "gateway") {
        return addr(r.ip_gateway);
    } else if (key == "dns1") {
        return addr(r.ip_dns1);
    } else if (key == "dns2") {
        return addr(r.ip_dns2);
    } else if (key == "mac") {
        // Changing the MAC also moves the radio MAC, using the same first-byte XOR as
        // DefaultDevice. Stations linked to this device then receive the new value through
        // ResolveLinks.
        if (!ParseMac(value, d.mac)) return bad();
        std::memcpy(r.ssid_mac, d.mac.data(), 6);
        r.ssid_mac[0] ^= 0x04;
    } else if (key == "type") {
        if (!ParseLong(value, 0, 65535, n)) return bad();
        d.apType = static_cast<uint16_t>(n);
    } else if (key == "work_mode") {
        return u8(r.work_mode);
    } else if (key == "mode_switch") {
        return u8(r.mode_btn_status);
    } else if (key == "channel") {
        return u8(r.channel);
    } else if (key == "uptime") {
        if (!ParseLong(value, 0, 0x7fffffff, n)) return bad();
        r.up_time = static_cast<uint32_t>(n);
    } else if (key == "rf_type") {
        return u8(r.rf_type);
    } else if (key == "network_mode") {
        return u8(r.network_mode);
    } else if (key == "bandwidth") {
        return u8(r.bandwidth);
    } else if (key == "country") {
        return u8(r.country_code);
    } else if (key == "tx_power") {
        return u8(r.tx_power);
    } else if (key == "secure_mode") {
        return u8(r.secure_mode);
    } else if (key == "cipher") {
        return u8(r.wpapsk_auth_type);
    } else if (key == "vlan_en") {
        return u8(r.vlan_en);
    } else if (key == "vlan_id") {
        return u16(r.vlan_id);
    } else if (key == "transparent") {
        return u8(r.bridge_transparent);
    } else if (key == "tdma") {
        return u8(r.tdmaEn);
    } else if (key == "wl_dfs") {
        return u8(r.wl_dfs);
    } else if (key == "link_to") {
        // -1 removes the link and leaves the work mode as it is. Any index of 0 or more also
        // forces work mode 2 and switch position 2.
        if (!ParseLong(value, -1, 4095, n)) return bad();
        d.linkTo = static_cast<int>(n);
        if (n >= 0) {
            r.work_mode = 2;
            r.mode_btn_status = 2;
        }
    } else if (key == "bridge_mac") {
        std::array<uint8_t, 6> mac{};
        // Bridge overrides are kept in optionals and written only in ResolveLinks, after linkTo
        // has taken effect.
        if (!ParseMac(value, mac)) return bad();
        d.bridgeMac = mac;
    } else if (key == "bridge_ssid") {
        d.bridgeSsid = value;
    } else if (key == "bridge_channel") {
        if (!ParseLong(value, 0, 255, n)) return bad();
        d.bridgeChannel = static_cast<int>(n);
    } else if (key == "drop") {
        return share(f.drop);
    } else if (key == "delay") {
        if (!ParseLong(value, 0, 600000, n)) return bad();
        f.delayMs = static_cast<int>(n);
    } else if (key == "twice") {
        return flag(f.twice);
    } else if (key == "hb_stop_after") {
        if (!ParseLong(value, 0, 86400, n)) return bad();
        f.hbStopAfterS = static_cast<int>(n);
    } else if (key == "hb_flood") {
        if (!ParseLong(value, 0, 100000, n)) return bad();
        f.hbFloodPerS = static_cast<int>(n);
    } else if (key == "move_after") {
        if (!ParseLong(value, 0, 86400, n)) return bad();
        f.moveAfterS = static_cast<int>(n);
    } else if (key == "move_to") {
        if (!ParseIp(value, f.moveTo)) return bad();
    } else if (key == "bad_magic") {
        return share(f.badMagic);
    } else if (key == "short") {
        return share(f.shortPayload);
    } else if (key == "oversize") {
        return share(f.oversize);
    } else if (key == "giant") {
        return share(f.giant);
    } else if (key == "icount_over") {
        return flag(f.icountOver);
    } else if (key == "bad_utf8_name") {
        return flag(f.badUtf8Name);
    } else if (key == "bridge_fail") {
        return flag(f.bridgeFail);
    } else if (key == "survey_per") {
        if (!ParseLong(value, 1, static_cast<long>(kMaxSurveyEntries), n)) return bad();
        f.surveyPer = static_cast<int>(n);
    } else {
        error = "unknown device key: " + key;
        return false;
    }
    return true;
}

// Parses argv and an optional ini file into `c`. Returns false with the message in `error`; `help`
// tells a --help request apart from a failure, since both carry the usage text.
bool ParseSimArgs(int argc, char** argv, SimConfig& c, std::string& error, bool& help) {
    help = false;
    std::map<std::string, std::string> globals;  // option name -> value, command line
    std::vector<Pair> cliPairs;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            help = true;
            error = SimUsage();
            return false;
        }
        std::string value;
        const auto eq = opt.find('=');
        // "--opt=value" splits at the first '=', so "--set=ssid=x" gives the value "ssid=x".
        // Otherwise the next argument is taken as the value, even if it starts with "--". A bare
        // word therefore uses up the next argument before being rejected as unknown.
        if (opt.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = std::string("missing value for ") + opt + "\n" + SimUsage();
            return false;
        }
        // --set and --fault pairs are kept in order and applied last, after the ini device keys.
        if (opt == "--set" || opt == "--fault") {
            Pair p;
            if (!SplitPair(value, opt == "--fault" ? "1" : nullptr, p, error)) return false;
            cliPairs.push_back(p);
        } else if (opt.rfind("--", 0) == 0 && opt.size() > 2) {
            // Any other "--name" is stored and checked only later. A repeated option keeps its
            // last value.
            globals[opt.substr(2)] = value;
        } else {
            error = "unknown argument: " + opt + "\n" + SimUsage();
            return false;
        }
    }

    std::vector<IniSection> ini;
    if (globals.count("config")) {
        c.configPath = globals["config"];
        if (!ReadIni(c.configPath, ini, error)) return false;
        for (const auto& s : ini) {
            if (s.name != "simulator") continue;
            for (const auto& [k, v] : s.keys) {
                std::string name = k;
                // Ini option names may use underscores, such as reboot_time, which are matched to
                // the dashed names.
                std::replace(name.begin(), name.end(), '_', '-');
                globals.emplace(name, v);  // the command line wins
            }
        }
    }

    long n;
    // The map visits names alphabetically, which is harmless because each option writes its own
    // field. The address options only pass through here and are parsed below, once count is known.
    for (const auto& [k, v] : globals) {
        if (k == "config") continue;
        bool ok = true;
        if (k == "count") {
            // The comma expression assigns only when ParseLong succeeds, then yields true.
            ok = ParseLong(v, 1, kMaxDevices, n) && ((c.count = static_cast<int>(n)), true);
        } else if (k == "heartbeat") {
            ok = ParseLong(v, 100, 3600000, n) && ((c.heartbeatMs = static_cast<int>(n)), true);
        } else if (k == "reboot-time") {
            ok = ParseLong(v, 0, 3600000, n) && ((c.rebootMs = static_cast<int>(n)), true);
        } else if (k == "flash-time") {
            ok = ParseLong(v, 0, 3600000, n) && ((c.flashMs = static_cast<int>(n)), true);
        } else if (k == "tftp-port") {
            ok = ParseLong(v, 1, 65535, n) && ((c.tftpPort = static_cast<uint16_t>(n)), true);
        } else if (k == "seed") {
            ok = ParseLong(v, 0, 0x7fffffff, n) && ((c.seed = static_cast<uint32_t>(n)), true);
        } else if (k == "duration") {
            char* end = nullptr;
            c.durationS = std::strtod(v.c_str(), &end);
            // Accepts fractions such as "1.5". Negative values, empty text and trailing text fail.
            ok = !v.empty() && *end == '\0' && c.durationS >= 0;
        } else if (k == "trace") {
            c.tracePath = v;
        } else if (k == "iface") {
            c.iface = v;
        } else if (k == "topology") {
            // Both names are exact and case-sensitive. Anything else fails, after Default has been
            // stored.
            ok = v == "default" || v == "cells";
            c.topology = v == "cells" ? Topology::Cells : Topology::Default;
        } else if (k != "first-ip" && k != "mask" && k != "gateway" && k != "first-mac") {
            error = "unknown option: --" + k + "\n" + SimUsage();
            return false;
        }
        if (!ok) {
            error = "bad value for --" + k + ": '" + v + "'";
            return false;
        }
    }

    // More than 252 devices switch to the large plan's default first address and a /22 mask. An
    // explicit --first-ip or --mask replaces these defaults just below.
    const bool large = c.count > 252;
    in_addr_t firstIp = 0, mask = 0, gateway = 0;
    ParseIp(large ? "198.18.0.3" : "198.51.100.3", firstIp);
    ParseIp(large ? "255.255.252.0" : "255.255.255.0", mask);
    std::array<uint8_t, 6> firstMac = {0x02, 0x4d, 0x57, 0x00, 0x00, 0x01};
    if (globals.count("first-ip") && !ParseIp(globals["first-ip"], firstIp)) {
        error = "bad --first-ip";
        return false;
    }
    if (globals.count("mask") && !ParseIp(globals["mask"], mask)) {
        error = "bad --mask";
        return false;
    }
    // The default gateway is host 1 of the chosen network. htonl puts the 1 in the last octet of
    // the network-order value, and computing it after first-ip and mask makes it follow them.
    gateway = (firstIp & mask) | htonl(1);
    if (globals.count("gateway") && !ParseIp(globals["gateway"], gateway)) {
        error = "bad --gateway";
        return false;
    }
    if (globals.count("first-mac") && !ParseMac(globals["first-mac"], firstMac)) {
        error = "bad --first-mac";
        return false;
    }

    c.devices.clear();
    // Devices are built only now, when count, addresses and the first MAC are final.
    for (int i = 0; i < c.count; ++i) {
        c.devices.push_back(DefaultDevice(i, firstIp, mask, gateway, firstMac));
    }
    ApplyTopology(c.topology, c.devices);

    // Key order sets precedence: [all] first, then [device ...] sections in file order, then
    // command-line pairs. Each later key overwrites earlier values on the same device.
    std::vector<Pair> pairs;
    for (const auto& s : ini) {
        if (s.name == "all") {
            for (const auto& [k, v] : s.keys) pairs.push_back({k, v, "all"});
        }
    }
    for (const auto& s : ini) {
        // A section named "device 3-5" applies its keys to the list after "device". A bare
        // "device", or any name other than all and simulator, is rejected.
        if (s.name.rfind("device", 0) == 0 && s.name.size() > 6) {
            const std::string list = Trimmed(s.name.substr(6));
            for (const auto& [k, v] : s.keys) pairs.push_back({k, v, list});
        } else if (s.name != "all" && s.name != "simulator") {
            error = "unknown section [" + s.name + "] in " + c.configPath;
            return false;
        }
    }
    pairs.insert(pairs.end(), cliPairs.begin(), cliPairs.end());
    for (const auto& p : pairs) {
        std::vector<int> which;
        // An empty result is allowed; for example, "@100" with 10 devices selects none.
        if (!ParseDeviceList(p.devices, c.count, which)) {
            error = "bad device list '" + p.devices + "' for " + p.key;
            return false;
        }
        for (int i : which) {
            if (!ApplyDeviceKey(c.devices[i], p.key, p.value, error)) return false;
        }
        if (which.empty()) {
            // Still check the key, so a typo is not silently ignored.
            DeviceSetup probe;
            if (!ApplyDeviceKey(probe, p.key, p.value, error)) return false;
        }
    }
    // Links are resolved last so that link_to, mac, ssid, channel and bridge keys given anywhere
    // above all show up in the linked devices' bridge fields.
    ResolveLinks(c.devices);
    return true;
}

}  // namespace devsim
