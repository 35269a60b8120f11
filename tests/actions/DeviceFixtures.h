#pragma once
// Device records for the settings tests: one per type, work mode, band, country and DFS state,
// each holding values its own lists offer (so that opening and saving it changes nothing), with
// WPA2-PSK, VLANs on and a reboot schedule.

#include <cstring>
#include <string>
#include <vector>

#include "common/ChannelPlan.h"
#include "common/ValueTables.h"
#include "protocol/Payloads.h"
#include "protocol/wire.h"

namespace fixtures {

struct Device {
    int type = 1;
    int work_mode = 1;     // 1 AP, 2 Station, 5 P2MP
    int rf_type = 1;       // 0: 2.4 GHz
    int country_code = 1;  // 1 US has a country row; 7 NL has none
    bool dfs = false;
    int secure_mode = kSecureWpa2Psk;
};

template <std::size_t N>
inline void SetText(char (&field)[N], uint8_t& len, const char* text) {
    std::memset(field, 0, N);
    len = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(field, text, len);
}

inline std::string Name(const Device& s) {
    return "type" + std::to_string(s.type) + "_mode" + std::to_string(s.work_mode) +
           (s.rf_type == 0 ? "_2g" : "_5g") + "_cc" + std::to_string(s.country_code) +
           (s.dfs ? "_dfs" : "") + "_sec" + std::to_string(s.secure_mode);
}

inline ap_info_stu Make(const Device& s, uint8_t last_octet = 20) {
    ap_info_stu r{};
    std::snprintf(r.mac, sizeof r.mac, "02:4d:57:00:10:%02x", last_octet);
    r.ap_type = uint16_t(s.type);
    r.ap_status = 1;
    r.work_mode = uint8_t(s.work_mode);
    const uint8_t ip[4] = {198, 51, 100, last_octet}, mask[4] = {255, 255, 255, 0},
                  gw[4] = {198, 51, 100, 1}, dns[4] = {198, 51, 100, 2};
    std::memcpy(r.ip, ip, 4);
    std::memcpy(r.ip_mask, mask, 4);
    std::memcpy(r.ip_gateway, gw, 4);
    std::memcpy(r.ip_dns1, dns, 4);
    r.ip_mode = 1;
    r.ip_flag = 1;
    SetText(r.ap_name, r.ap_name_len, "Mast-3");
    r.rf_count = r.rf_en = r.ssid_count = 1;
    r.rf_type = r.ssid_rf_type = uint8_t(s.rf_type);
    r.country_code = uint8_t(s.country_code);
    r.wl_dfs = s.dfs ? 1 : 0;
    // The first offered mode and bandwidth (11b/g/n at 40MHz on 2.4 GHz, for the extension).
    const auto modes = BuildNetworkModeChoices(s.rf_type, s.type);
    r.network_mode = uint8_t(s.rf_type == 0 ? 4 : modes.empty() ? 0 : modes.back().value);
    const auto bandwidths = BuildBandwidthChoices(s.rf_type, s.type, r.network_mode);
    r.bandwidth = uint8_t(s.rf_type == 0 ? 1 : bandwidths.empty() ? 0 : bandwidths.front().value);
    const int row = CountryRowFromCode(s.country_code);
    const auto channels =
        BuildChannelChoices(row, s.type, s.rf_type, r.bandwidth, IsDfsType(s.type) && s.dfs);
    // A fixed channel the list offers; 149 where there is no list (no country row).
    r.channel = uint8_t(channels.size() > 3 ? channels[3].value : channels.empty() ? 149 : 0);
    const auto extensions =
        BuildExtensionChoices(r.channel, s.rf_type, r.network_mode, r.bandwidth, channels.size());
    r.expand_channel = uint8_t(extensions.empty() ? 2 : extensions.front().value);
    r.tx_power = 20;
    r.tx_power_min = 3;
    r.tx_power_max = 27;
    SetText(r.ssid, r.ssid_len, "Backhaul");
    r.secure_mode = uint8_t(s.secure_mode);
    r.wpapsk_auth_type = 0;
    SetText(r.wpapsk_key_value, r.wpapsk_key_value_len, "old-secret-key");
    r.wpapsk_key_time = 3600;
    r.wep_key_index = 1;
    SetText(r.wep_key_value0, r.wep_key_value0_len, "abcde");
    const uint8_t radius[4] = {198, 51, 100, 5};
    std::memcpy(r.wpa_radius_ip, radius, 4);
    r.wpa_radius_port = 1812;
    SetText(r.wpa_key, r.wpa_key_len, "radius-secret");
    r.wpa_key_time = 0;
    r.vlan_en = 1;
    r.vlan_id = 10;
    r.vlan_id_wlan = 20;
    r.vlan_id_lan = 30;
    r.vlan_pvid = 40;
    r.vlan_id_lan3 = 50;
    r.vlan_id_lan4 = 60;
    r.restart_en = 1;
    r.restart_type = 0x22;
    r.restart_time = 210;
    return r;
}

// Types 1, 6, 10, 12, 13, 15 (DFS) and 271; AP, Station and P2MP; both bands; a country with
// and one without a row; DFS off and on for the DFS type.
inline std::vector<Device> All() {
    std::vector<Device> devices;
    for (int type : {1, 6, 10, 12, 13, 15, 271})
        for (int mode : {1, 2, 5})
            for (int band : {0, 1})
                for (int country : {1, 7})
                    for (bool dfs : {false, true}) {
                        if (dfs && !IsDfsType(type)) continue;
                        devices.push_back({type, mode, band, country, dfs});
                    }
    return devices;
}

}  // namespace fixtures
