/*
 * Builds the request blocks and payload bytes the header declares, from a dialog's choices and the
 * device record. Build functions start from a zeroed block or from a block lifted out of the
 * record with ExtractBlock, so untouched and reserved bytes travel as reported. Texts are written
 * in local encoding and cut by CutLocalText. Changes are found by comparing whole blocks byte for
 * byte with WireEqual. The *Payload functions work on a copy: they re-encode the name or SSID with
 * ReencodeForDevice, serialise it with ToPayload, and append a switch block only for the device
 * types the *TakesSwitchBlock tests accept.
 */
#include "protocol/Payloads.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "common/DeviceText.h"

namespace {

// Writes local text into a zeroed text field, cut to the field without splitting a character;
// returns the length byte.
template <std::size_t N>
uint8_t WriteLocalText(char (&field)[N], std::string_view text) {
    // The limit is the field size capped at 255 because the result must fit the one-byte length; a
    // 32-byte SSID field gives 32, a 64-byte key field gives 64.
    const std::string cut = CutLocalText(text, std::min<std::size_t>(N, 255));
    // Zeroing first leaves no record bytes behind a shorter text; this matters because blocks are
    // later compared with the record byte for byte.
    std::memset(field, 0, N);
    std::memcpy(field, cut.data(), cut.size());
    return static_cast<uint8_t>(cut.size());
}

// Re-encodes a field's text for the device in place and sets its length byte to the converted
// length. The text is copied out first: the writer zeroes the field before it writes.
template <std::size_t N>
void ReencodeForDevice(char (&field)[N], uint8_t& length) {
    // A length byte larger than the field is capped at N, so a length of 40 in a 32-byte field
    // copies only 32 bytes and never reads past the array.
    const std::string local(field, std::min<std::size_t>(length, N));
    length = WriteDeviceTextField(local, std::span<uint8_t>(reinterpret_cast<uint8_t*>(field), N));
}

void CopyIp(uint8_t (&to)[4], const IpBytes& from) { std::copy(from.begin(), from.end(), to); }

uint32_t IpNumber(const IpBytes& ip) {
    return (uint32_t{ip[0]} << 24) | (uint32_t{ip[1]} << 16) | (uint32_t{ip[2]} << 8) | ip[3];
}

// Inverse of IpNumber: 0xC0A8010A splits back into 192, 168, 1, 10.
IpBytes IpFromNumber(uint32_t n) {
    return {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}

// These three codes share the wpapsk_* fields that FillPsk writes; any other code is not PSK.
bool IsPskMode(uint8_t secure_mode) {
    return secure_mode == kSecureWpaPsk || secure_mode == kSecureWpa2Psk ||
           secure_mode == kSecureMixedPsk;
}

// The WEP and PSK fields are laid out alike in the wireless block and in the bridge order.
template <class Block>
void FillWep(Block& b, const WepChoices& wep) {
    // All four keys and their length bytes are written whatever key_index selects, so every key
    // field follows the dialog, not the record.
    b.wep_auth_type = wep.auth_type;
    b.wep_key_index = wep.key_index;
    b.wep_key_type0 = wep.keys[0].type;
    b.wep_key_value0_len = WriteLocalText(b.wep_key_value0, wep.keys[0].text);
    b.wep_key_type1 = wep.keys[1].type;
    b.wep_key_value1_len = WriteLocalText(b.wep_key_value1, wep.keys[1].text);
    b.wep_key_type2 = wep.keys[2].type;
    b.wep_key_value2_len = WriteLocalText(b.wep_key_value2, wep.keys[2].text);
    b.wep_key_type3 = wep.keys[3].type;
    b.wep_key_value3_len = WriteLocalText(b.wep_key_value3, wep.keys[3].text);
}

template <class Block>
void FillPsk(Block& b, const PskChoices& psk) {
    // Only these three fields are written; the WEP and RADIUS fields of the block are left as they
    // were.
    b.wpapsk_auth_type = psk.auth_type;
    b.wpapsk_key_value_len = WriteLocalText(b.wpapsk_key_value, psk.key);
    b.wpapsk_key_time = psk.key_time;
}

template <class T>
void Append(Payload& out, const T& block) {
    // WireBytes yields the block's raw bytes, which go after whatever the payload already holds,
    // so a switch block lands directly behind the main block.
    const auto bytes = WireBytes(block);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Linear search over a short literal list of device types, usable in constant expressions.
constexpr bool IsOneOf(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ip_block BuildIpBlock(const IpAddressSet& a, uint8_t ip_flag) {
    ip_block b{};
    b.ip_mode = 1;  // static address
    CopyIp(b.ip, a.ip);
    CopyIp(b.ip_mask, a.mask);
    CopyIp(b.ip_gateway, a.gateway);
    CopyIp(b.ip_dns1, a.dns1);
    CopyIp(b.ip_dns2, a.dns2);
    // The caller picks the flag; all other fields come from the address set, and the zero start
    // leaves no stray bytes.
    b.ip_flag = ip_flag;
    return b;
}

bool IpAddressesChanged(const ap_info_stu& record, const ip_block& block) {
    // The mode and flag are copied over from the block so that only the five addresses can differ;
    // a device reporting another ip_mode with the same addresses counts as unchanged.
    ip_block reported = ExtractBlock<ip_block>(record);
    reported.ip_mode = block.ip_mode;
    reported.ip_flag = block.ip_flag;
    return !WireEqual(reported, block);
}

std::vector<ip_block> BuildRangeIpBlocks(const IpRange& range, std::size_t device_count) {
    std::vector<ip_block> blocks;
    IpAddressSet set{range.first, range.mask, range.gateway, range.dns1, range.dns2};
    // A single device takes range.first as it stands, even when its last octet is 0 or 255 or it
    // lies above range.last.
    if (device_count == 1) {
        blocks.push_back(BuildIpBlock(set, 1));
        return blocks;
    }
    // 64-bit counter: a range ending at 255.255.255.255 must still end.
    const uint64_t last = IpNumber(range.last);
    for (uint64_t n = IpNumber(range.first); n <= last && blocks.size() < device_count; ++n) {
        // Only the low octet is tested, so x.y.z.0 and x.y.z.255 are skipped in every /24 the
        // range crosses.
        const uint8_t low = static_cast<uint8_t>(n);
        if (low == 0 || low == 255) continue;
        set.ip = IpFromNumber(static_cast<uint32_t>(n));
        blocks.push_back(BuildIpBlock(set, 1));
    }
    return blocks;
}

// ---------------------------------------------------------------------------------------------

name_block BuildNameBlock(std::string_view local_name) {
    name_block b{};
    // The zeroed block plus WriteLocalText leaves zeros after the name, keeping the bytes
    // comparable with the record.
    b.ap_name_len = WriteLocalText(b.ap_name, local_name);
    return b;
}

Payload NameSetPayload(const name_block& block) {
    // Works on a copy, so the caller's block keeps its local text for comparison with the record.
    name_block b = block;
    ReencodeForDevice(b.ap_name, b.ap_name_len);
    return ToPayload(b);
}

// ---------------------------------------------------------------------------------------------

bool WirelessTakesSwitchBlock(int ap_type) { return IsDfsType(ap_type); }

bool HasExtensionChannel(int rf_type, int network_mode, int bandwidth, int channel) {
    // Any nonzero rf_type returns true at once. For rf_type 0 it needs network_mode 4, bandwidth 1
    // and a nonzero channel: mode 4, bandwidth 1, channel 6 gives true, and channel 0 gives false.
    return rf_type != 0 || (network_mode == 4 && bandwidth == 1 && channel != 0);
}

WirelessRequest BuildWirelessRequest(const ap_info_stu& record, int ap_type,
                                     const WirelessChoices& c) {
    WirelessRequest r;
    wireless_block& b = r.block;
    // Starting from the record keeps the fields this dialog does not edit (tx_power_min and
    // tx_power_max, ssid_mac, reserved bytes, the other security modes' fields) exactly as
    // reported.
    b = ExtractBlock<wireless_block>(record);

    // The request always describes one enabled radio; the same count is forced on the reported
    // copy below so it does not count as a change.
    b.rf_count = 1;
    b.rf_en = 1;
    b.country_code = c.country_code;
    b.network_mode = c.network_mode;
    b.bandwidth = c.bandwidth;
    b.channel = c.channel;
    // rf_type itself is never written here, so the band follows what the device reported.
    if (b.rf_type == 0) {
        // On 2.4 GHz an extension channel exists only for 11b/g/n at 40 MHz on a fixed channel;
        // 2 tells the device there is none. On 5 GHz the device's value stays.
        b.expand_channel = HasExtensionChannel(b.rf_type, c.network_mode, c.bandwidth, c.channel)
                               ? c.expand_channel
                               : 2;
    }
    b.tx_power = c.tx_power;
    // The SSID is tied to the record's radio type and to SSID slot 0.
    b.ssid_rf_type = b.rf_type;
    b.ssid_id = 0;
    b.ssid_hide = c.ssid_hide ? 1 : 0;
    b.ssid_len = WriteLocalText(b.ssid, c.ssid);
    b.secure_mode = c.secure_mode;
    b.ssid_count = 1;

    // Only the chosen mode's fields are overwritten; kSecureNone writes none. Switching modes
    // leaves the previous mode's fields holding the record's bytes.
    if (c.secure_mode == kSecureWep) {
        FillWep(b, c.wep);
    } else if (IsPskMode(c.secure_mode)) {
        FillPsk(b, c.psk);
    } else if (c.secure_mode == kSecureWpa || c.secure_mode == kSecureWpa2) {
        b.wpa_auth_type = c.radius.auth_type;
        CopyIp(b.wpa_radius_ip, c.radius.server);
        b.wpa_radius_port = c.radius.port;
        b.wpa_key_len = WriteLocalText(b.wpa_key, c.radius.key);
        b.wpa_key_time = c.radius.key_time;
    }

    const bool dfs = WirelessTakesSwitchBlock(ap_type);
    // For DFS types wl_dfs is the only byte set in extra; the rest of that switch block stays
    // zero.
    if (dfs) r.extra.wl_dfs = c.dfs_on ? 1 : 0;

    // The request always sends one radio and one SSID; a device reporting other counts has not
    // changed because of that.
    wireless_block reported = ExtractBlock<wireless_block>(record);
    reported.rf_count = 1;
    reported.ssid_count = 1;
    // Any difference in the 328 bytes, or for DFS types a DFS state differing from the record's
    // wl_dfs, marks the request changed.
    r.changed = !WireEqual(reported, b) || (dfs && r.extra.wl_dfs != record.wl_dfs);
    return r;
}

Payload WirelessSetPayload(const wireless_block& block, const switch_block& extra, int ap_type) {
    // The copy keeps the caller's block in local text, so it can still be compared with the record
    // after sending.
    wireless_block b = block;
    ReencodeForDevice(b.ssid, b.ssid_len);
    Payload out = ToPayload(b);
    // For DFS types the 14 switch bytes follow the 328-byte block, giving 342.
    if (WirelessTakesSwitchBlock(ap_type)) Append(out, extra);
    return out;
}

// ---------------------------------------------------------------------------------------------

reboot_block BuildRebootBlock(const reboot_block& reported, const RebootChoices& c) {
    // Starting from the reported block is what keeps the days and time when the schedule is
    // switched off.
    reboot_block b = reported;
    if (!c.enabled) {
        b.restart_en = 0;
        return b;
    }
    b.restart_en = 1;
    b.restart_type = c.day_mask;
    // Minutes after midnight: 3:30 gives 210, 23:59 gives 1439, well within 16 bits for the
    // in-range values the page allows.
    b.restart_time = static_cast<uint16_t>(c.hour * 60 + c.minute);
    return b;
}

// ---------------------------------------------------------------------------------------------

bool VlanTakesSwitchBlock(int ap_type) { return Is11acType(ap_type); }

VlanRequest BuildVlanRequest(const ap_info_stu& record, int ap_type, const VlanChoices& c) {
    VlanRequest r;
    // Both reported blocks are kept unchanged for the comparison below, while r holds the copies
    // that get edited.
    const vlan_block reported = ExtractBlock<vlan_block>(record);
    const switch_block reported_switches = ExtractBlock<switch_block>(record);
    r.block = reported;
    r.extra = reported_switches;

    if (c.enabled) {
        r.block.vlan_en = 1;
        r.block.vlan_id = c.vlan_id;
        r.block.vlan_id_wlan = c.vlan_id_wlan;
        // Branches are tried in order, so a type matched earlier never reaches a later branch;
        // types in no branch get only the management and wireless ids.
        if (IsOneOf(ap_type, {11, 270})) {
            r.block.vlan_id_lan = c.lan2;
            r.extra.vlan_pvid = c.pvid;
        } else if (IsDfsType(ap_type)) {
            r.extra.vlan_pvid = c.pvid;
        } else if (IsOneOf(ap_type, {10, 268, 269})) {
            r.block.vlan_id_lan = c.lan2;
            r.extra.vlan_pvid = c.pvid;
            r.extra.vlan_id_lan3 = c.lan3;
            r.extra.vlan_id_lan4 = c.lan4;
        }
    } else {
        r.block.vlan_en = 0;
    }

    // changed is decided before vlan_flag and the switch tail are forced to zero, so those forced
    // bytes never count as a change. The switch block counts only for the types that send it.
    r.changed = !WireEqual(r.block, reported) ||
                (VlanTakesSwitchBlock(ap_type) && !WireEqual(r.extra, reported_switches));

    r.block.vlan_flag = 0;
    // Only the VLAN part of the switch block goes with a VLAN request.
    r.extra.reserved_8[2] = 0;
    r.extra.reserved_8[3] = 0;
    // bridge_transparent and tdmaEn keep the record's values, while the DFS byte is cleared so a
    // VLAN request does not resend the reported DFS state.
    r.extra.wl_dfs = 0;
    r.extra.reserved_13 = 0;
    return r;
}

Payload VlanSetPayload(const vlan_block& block, const switch_block& extra, int ap_type) {
    // 10 bytes, then the 14 switch bytes for the 11ac types, giving 24.
    Payload out = ToPayload(block);
    if (VlanTakesSwitchBlock(ap_type)) Append(out, extra);
    return out;
}

// ---------------------------------------------------------------------------------------------

switch_block BuildTransparentBridgeBlock(bool on) {
    // A zeroed block with the one switch byte set; every other switch field, VLAN ids included,
    // goes out as zero.
    switch_block b{};
    b.bridge_transparent = on ? 1 : 0;
    return b;
}

switch_block BuildTdmaBlock(bool on) {
    switch_block b{};
    b.tdmaEn = on ? 1 : 0;
    return b;
}

// ---------------------------------------------------------------------------------------------

config_bridge BuildBridgeSecurity(const BridgeChoices& c) {
    // The zero start makes every field not written below, the RADIUS fields and the IP part
    // included, go out as 0.
    config_bridge b{};
    b.bridge_work_mode = 2;  // station
    std::copy(c.peer_mac.begin(), c.peer_mac.end(), b.bridge_mac);
    b.bridge_channel = c.channel;
    b.bridge_ssid_len = WriteLocalText(b.bridge_ssid, c.ssid);
    b.secure_mode = c.secure_mode;
    // PSK is tested before WEP here; the RADIUS modes fill nothing, so their fields stay zero.
    if (IsPskMode(c.secure_mode)) {
        FillPsk(b, c.psk);
    } else if (c.secure_mode == kSecureWep) {
        FillWep(b, c.wep);
    }
    return b;
}

Payload BridgeSetPayload(const config_bridge& security, const ip_block& ip) {
    config_bridge b{};
    // Only the first kBridgeSecurityBlockSize bytes of security are kept in a zeroed order, so
    // anything security holds from there on, bytes 326 and 327 included, is dropped.
    std::memcpy(WireBytes(b).data(), WireBytes(security).data(), kBridgeSecurityBlockSize);
    b.ip_settings = ip;
    // The embedded IP block always goes out with flag 0, whatever the caller's block carried.
    b.ip_settings.ip_flag = 0;
    // Re-encoded in the copy, so the caller's config_bridge keeps its local SSID.
    ReencodeForDevice(b.bridge_ssid, b.bridge_ssid_len);
    return ToPayload(b);
}

// ---------------------------------------------------------------------------------------------

std::optional<upgrade_order> BuildUpgradeOrder(std::string_view file_name, uint64_t file_size) {
    const std::size_t slash = file_name.find_last_of('/');
    // Only '/' splits folders here: "fw/ap.bin" becomes "ap.bin", and a name ending in '/' becomes
    // empty and is refused below.
    if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    // The limit comes from the one-byte length; the file_name field runs to offset 260, so a
    // 255-byte name always fits.
    if (file_name.empty() || file_name.size() > std::numeric_limits<uint8_t>::max() ||
        file_size > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    upgrade_order order{};
    std::memcpy(order.file_name, file_name.data(), file_name.size());
    order.file_name_len = static_cast<uint8_t>(file_name.size());
    // Safe narrowing: sizes above 4294967295 were refused above.
    order.file_size = static_cast<uint32_t>(file_size);
    return order;
}
