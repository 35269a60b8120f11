// Compile-time checks of every record's size and field offsets: a record of wire.h that moves a
// field by one byte stops the build here.
#include <cstddef>
#include <type_traits>

#include "protocol/wire.h"

// Fails the build with the type and field name as its message when a field's byte offset differs.
// offsetof is usable because the records are standard layout, as the last asserts require.
#define WIRE_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "::" #field)
// A field of the configuration report, at its report offset (record offset - 24).
#define REPORT_AT(field, off) \
    static_assert(offsetof(ap_info_stu, field) - kConfigReportOffset == (off), "report " #field)
// A block field that mirrors a record field: same relative place in both.
#define MIRRORS(T, field, record_base)                                                  \
    static_assert(offsetof(T, field) + (record_base) == offsetof(ap_info_stu, field) && \
                      sizeof(T::field) == sizeof(ap_info_stu::field),                   \
                  #T "::" #field " mirrors the record")

// Ties the header struct to kHeaderSize, the constant the rest of the code uses for the header
// length.
static_assert(sizeof(datagram_header) == kHeaderSize);
WIRE_AT(datagram_header, magic, 0);
WIRE_AT(datagram_header, ap_type, 2);
WIRE_AT(datagram_header, msg_type, 4);
WIRE_AT(datagram_header, mcast_flag, 6);
WIRE_AT(datagram_header, reserved_7, 7);
// mac takes bytes 8 to 13 and ends where data_len starts at 14.
WIRE_AT(datagram_header, mac, 8);
WIRE_AT(datagram_header, data_len, 14);

// A captured packet is a 16-byte from field followed by room for the largest datagram, so the
// datagram bytes begin at 16.
static_assert(sizeof(ap_packet_info) == 16 + kMaxDatagramSize);
WIRE_AT(ap_packet_info, from, 0);
WIRE_AT(ap_packet_info, packet, 16);

static_assert(sizeof(ap_brief_info) == 112);
WIRE_AT(ap_brief_info, version, 0);
WIRE_AT(ap_brief_info, version_len, 32);
WIRE_AT(ap_brief_info, work_mode, 33);
WIRE_AT(ap_brief_info, mode_btn_status, 34);
WIRE_AT(ap_brief_info, reserved_35, 35);
// version fills 0 to 31, then four single bytes at 32 to 35, so up_time starts on 36.
WIRE_AT(ap_brief_info, up_time, 36);
WIRE_AT(ap_brief_info, ap_name, 40);
WIRE_AT(ap_brief_info, ap_name_len, 72);
WIRE_AT(ap_brief_info, ssid, 73);
WIRE_AT(ap_brief_info, ssid_len, 105);
WIRE_AT(ap_brief_info, channel, 106);
WIRE_AT(ap_brief_info, bridge_transparent, 107);
WIRE_AT(ap_brief_info, tdmaEn, 108);
// reserved_109 covers 109 to 111, which brings the total to 112.
WIRE_AT(ap_brief_info, reserved_109, 109);

// The device record.
static_assert(sizeof(ap_info_stu) == 780);
// work_mode at kConfigReportOffset and mode_btn_status at 25 put that offset at 24, so the report
// the devices send is 780 - 24 = 756 bytes.
static_assert(sizeof(ap_info_stu) - kConfigReportOffset == kConfigReportSize);
WIRE_AT(ap_info_stu, mac, 0);
// Only the start of ap_type is fixed here; the bytes before it belong to mac up to offset 18.
WIRE_AT(ap_info_stu, ap_type, 18);
WIRE_AT(ap_info_stu, ap_status, 20);
WIRE_AT(ap_info_stu, work_mode, kConfigReportOffset);
WIRE_AT(ap_info_stu, mode_btn_status, 25);
WIRE_AT(ap_info_stu, reserved_26, 26);
// reserved_26 takes 26 and 27, so up_time is at 28 to 31.
WIRE_AT(ap_info_stu, up_time, 28);
// The IP fields run 32 to 53: a mode byte, five 4-byte addresses and a flag, the same 22 bytes as
// ip_block.
WIRE_AT(ap_info_stu, ip_mode, 32);
WIRE_AT(ap_info_stu, ip, 33);
WIRE_AT(ap_info_stu, ip_mask, 37);
WIRE_AT(ap_info_stu, ip_gateway, 41);
WIRE_AT(ap_info_stu, ip_dns1, 45);
WIRE_AT(ap_info_stu, ip_dns2, 49);
WIRE_AT(ap_info_stu, ip_flag, 53);
// The name takes 32 bytes, 54 to 85, with its length byte at 86.
WIRE_AT(ap_info_stu, ap_name, 54);
WIRE_AT(ap_info_stu, ap_name_len, 86);
WIRE_AT(ap_info_stu, version, 87);
WIRE_AT(ap_info_stu, version_len, 119);
// The reboot fields are 120 to 123, restart_time being two bytes, and the wireless part starts
// right after at 124.
WIRE_AT(ap_info_stu, restart_en, 120);
WIRE_AT(ap_info_stu, restart_type, 121);
WIRE_AT(ap_info_stu, restart_time, 122);
WIRE_AT(ap_info_stu, rf_count, 124);
WIRE_AT(ap_info_stu, rf_en, 125);
WIRE_AT(ap_info_stu, rf_type, 126);
WIRE_AT(ap_info_stu, country_code, 127);
WIRE_AT(ap_info_stu, network_mode, 128);
WIRE_AT(ap_info_stu, bandwidth, 129);
WIRE_AT(ap_info_stu, channel, 130);
WIRE_AT(ap_info_stu, expand_channel, 131);
WIRE_AT(ap_info_stu, tx_power, 132);
WIRE_AT(ap_info_stu, tx_power_min, 133);
WIRE_AT(ap_info_stu, tx_power_max, 134);
// reserved_135 covers 135 to 145, 11 bytes, before the SSID fields start at 146.
WIRE_AT(ap_info_stu, reserved_135, 135);
WIRE_AT(ap_info_stu, ssid_rf_type, 146);
WIRE_AT(ap_info_stu, ssid_id, 147);
WIRE_AT(ap_info_stu, ssid_hide, 148);
WIRE_AT(ap_info_stu, ssid_mac, 149);
WIRE_AT(ap_info_stu, ssid, 155);
WIRE_AT(ap_info_stu, ssid_len, 187);
WIRE_AT(ap_info_stu, secure_mode, 188);
WIRE_AT(ap_info_stu, wpapsk_auth_type, 189);
// The PSK key takes 64 bytes, 190 to 253, with its length at 254 and a 4-byte key time from 255.
WIRE_AT(ap_info_stu, wpapsk_key_value, 190);
WIRE_AT(ap_info_stu, wpapsk_key_value_len, 254);
WIRE_AT(ap_info_stu, wpapsk_key_time, 255);
WIRE_AT(ap_info_stu, wep_auth_type, 259);
WIRE_AT(ap_info_stu, wep_key_index, 260);
WIRE_AT(ap_info_stu, wep_key_type0, 261);
// Each WEP key is a type byte, 26 text bytes and a length byte: 28 bytes per key, from 261 to 372.
WIRE_AT(ap_info_stu, wep_key_value0, 262);
WIRE_AT(ap_info_stu, wep_key_value0_len, 288);
WIRE_AT(ap_info_stu, wep_key_type1, 289);
WIRE_AT(ap_info_stu, wep_key_value1, 290);
WIRE_AT(ap_info_stu, wep_key_value1_len, 316);
WIRE_AT(ap_info_stu, wep_key_type2, 317);
WIRE_AT(ap_info_stu, wep_key_value2, 318);
WIRE_AT(ap_info_stu, wep_key_value2_len, 344);
WIRE_AT(ap_info_stu, wep_key_type3, 345);
WIRE_AT(ap_info_stu, wep_key_value3, 346);
WIRE_AT(ap_info_stu, wep_key_value3_len, 372);
WIRE_AT(ap_info_stu, reserved_373, 373);
WIRE_AT(ap_info_stu, wpa_radius_ip, 374);
// The RADIUS port is two bytes, 378 and 379, so the auth type follows at 380.
WIRE_AT(ap_info_stu, wpa_radius_port, 378);
WIRE_AT(ap_info_stu, wpa_auth_type, 380);
// wpa_key takes 64 bytes, 381 to 444, with the length at 445 and a 4-byte key time at 446 to 449.
WIRE_AT(ap_info_stu, wpa_key, 381);
WIRE_AT(ap_info_stu, wpa_key_len, 445);
WIRE_AT(ap_info_stu, wpa_key_time, 446);
// ssid_count at 450 and reserved_451 close the wireless slice: 124 + 328 = 452, where the bridge
// link starts.
WIRE_AT(ap_info_stu, ssid_count, 450);
WIRE_AT(ap_info_stu, reserved_451, 451);
WIRE_AT(ap_info_stu, bridge_work_mode, 452);
WIRE_AT(ap_info_stu, bridge_mac, 453);
WIRE_AT(ap_info_stu, bridge_channel, 459);
WIRE_AT(ap_info_stu, bridge_ssid, 460);
WIRE_AT(ap_info_stu, bridge_ssid_len, 492);
// reserved_493 spans 493 to 755, 263 bytes, between the bridge link and the VLAN fields.
WIRE_AT(ap_info_stu, reserved_493, 493);
// The VLAN fields span 756 to 765, the 10 bytes of vlan_block.
WIRE_AT(ap_info_stu, vlan_en, 756);
WIRE_AT(ap_info_stu, reserved_757, 757);
WIRE_AT(ap_info_stu, vlan_id, 758);
WIRE_AT(ap_info_stu, vlan_id_wlan, 760);
WIRE_AT(ap_info_stu, vlan_id_lan, 762);
WIRE_AT(ap_info_stu, reserved_764, 764);
// The switch fields span 766 to 779 and end the 780-byte record.
WIRE_AT(ap_info_stu, bridge_transparent, 766);
WIRE_AT(ap_info_stu, tdmaEn, 767);
WIRE_AT(ap_info_stu, vlan_pvid, 768);
WIRE_AT(ap_info_stu, vlan_id_lan3, 770);
WIRE_AT(ap_info_stu, vlan_id_lan4, 772);
WIRE_AT(ap_info_stu, reserved_774, 774);
WIRE_AT(ap_info_stu, wl_dfs, 778);
WIRE_AT(ap_info_stu, reserved_779, 779);

// The configuration report as devices send it, from its own table.
REPORT_AT(work_mode, 0);
// Each report offset is the record offset less 24: mode_btn_status sits at record 25 and report 1.
// The second table checks the same layout against the report's own numbering.
REPORT_AT(mode_btn_status, 1);
REPORT_AT(reserved_26, 2);
REPORT_AT(up_time, 4);
REPORT_AT(ip_mode, 8);
REPORT_AT(ip, 9);
REPORT_AT(ip_mask, 13);
REPORT_AT(ip_gateway, 17);
REPORT_AT(ip_dns1, 21);
REPORT_AT(ip_dns2, 25);
REPORT_AT(ip_flag, 29);
REPORT_AT(ap_name, 30);
REPORT_AT(ap_name_len, 62);
REPORT_AT(version, 63);
REPORT_AT(version_len, 95);
REPORT_AT(restart_en, 96);
REPORT_AT(restart_type, 97);
REPORT_AT(restart_time, 98);
REPORT_AT(rf_count, 100);
REPORT_AT(rf_en, 101);
REPORT_AT(rf_type, 102);
REPORT_AT(country_code, 103);
REPORT_AT(network_mode, 104);
REPORT_AT(bandwidth, 105);
REPORT_AT(channel, 106);
REPORT_AT(expand_channel, 107);
REPORT_AT(tx_power, 108);
REPORT_AT(tx_power_min, 109);
REPORT_AT(tx_power_max, 110);
REPORT_AT(reserved_135, 111);
REPORT_AT(ssid_rf_type, 122);
REPORT_AT(ssid_id, 123);
REPORT_AT(ssid_hide, 124);
REPORT_AT(ssid_mac, 125);
// The SSID is at report 131, record 155, 24 apart like every other field.
REPORT_AT(ssid, 131);
REPORT_AT(ssid_len, 163);
REPORT_AT(secure_mode, 164);
REPORT_AT(wpapsk_auth_type, 165);
REPORT_AT(wpapsk_key_value, 166);
REPORT_AT(wpapsk_key_value_len, 230);
REPORT_AT(wpapsk_key_time, 231);
REPORT_AT(wep_auth_type, 235);
REPORT_AT(wep_key_index, 236);
REPORT_AT(wep_key_type0, 237);
REPORT_AT(wep_key_value0, 238);
REPORT_AT(wep_key_value0_len, 264);
REPORT_AT(wep_key_type1, 265);
REPORT_AT(wep_key_value1, 266);
REPORT_AT(wep_key_value1_len, 292);
REPORT_AT(wep_key_type2, 293);
REPORT_AT(wep_key_value2, 294);
REPORT_AT(wep_key_value2_len, 320);
REPORT_AT(wep_key_type3, 321);
REPORT_AT(wep_key_value3, 322);
REPORT_AT(wep_key_value3_len, 348);
REPORT_AT(reserved_373, 349);
REPORT_AT(wpa_radius_ip, 350);
REPORT_AT(wpa_radius_port, 354);
REPORT_AT(wpa_auth_type, 356);
REPORT_AT(wpa_key, 357);
REPORT_AT(wpa_key_len, 421);
REPORT_AT(wpa_key_time, 422);
REPORT_AT(ssid_count, 426);
REPORT_AT(reserved_451, 427);
REPORT_AT(bridge_work_mode, 428);
REPORT_AT(bridge_mac, 429);
REPORT_AT(bridge_channel, 435);
REPORT_AT(bridge_ssid, 436);
REPORT_AT(bridge_ssid_len, 468);
REPORT_AT(reserved_493, 469);
// The VLAN block starts at report 732, which is where vlan_block::kRecordOffset is asserted to
// point below.
REPORT_AT(vlan_en, 732);
REPORT_AT(reserved_757, 733);
REPORT_AT(vlan_id, 734);
REPORT_AT(vlan_id_wlan, 736);
REPORT_AT(vlan_id_lan, 738);
REPORT_AT(reserved_764, 740);
REPORT_AT(bridge_transparent, 742);
REPORT_AT(tdmaEn, 743);
REPORT_AT(vlan_pvid, 744);
REPORT_AT(vlan_id_lan3, 746);
REPORT_AT(vlan_id_lan4, 748);
REPORT_AT(reserved_774, 750);
REPORT_AT(wl_dfs, 754);
// The last report byte is 755, matching the 756-byte report size.
REPORT_AT(reserved_779, 755);

// One survey entry is 44 bytes: a 6-byte MAC, three single bytes, a 32-byte SSID and three single
// bytes.
static_assert(sizeof(config_otherwl_basic) == 44);
WIRE_AT(config_otherwl_basic, mac, 0);
WIRE_AT(config_otherwl_basic, signal, 6);
WIRE_AT(config_otherwl_basic, channel, 7);
WIRE_AT(config_otherwl_basic, secure_mode, 8);
WIRE_AT(config_otherwl_basic, ssid, 9);
WIRE_AT(config_otherwl_basic, ssid_len, 41);
WIRE_AT(config_otherwl_basic, exchannel, 42);
WIRE_AT(config_otherwl_basic, bandwidth, 43);

// 1411 - 3 header bytes leaves 1408, room for 32 entries of 44 bytes.
static_assert(sizeof(site_survey_answer) == 3 + kMaxSurveyEntries * 44);  // 1411
WIRE_AT(site_survey_answer, packet_count, 0);
WIRE_AT(site_survey_answer, packet_id, 1);
WIRE_AT(site_survey_answer, icount, 2);
WIRE_AT(site_survey_answer, entries, 3);

// IP block: report bytes 8 to 29.
static_assert(sizeof(ip_block) == 22);
WIRE_AT(ip_block, ip_mode, 0);
WIRE_AT(ip_block, ip, 1);
WIRE_AT(ip_block, ip_mask, 5);
WIRE_AT(ip_block, ip_gateway, 9);
WIRE_AT(ip_block, ip_dns1, 13);
WIRE_AT(ip_block, ip_dns2, 17);
WIRE_AT(ip_block, ip_flag, 21);
// 24 + 8 = 32, the record offset of ip_mode checked above.
static_assert(ip_block::kRecordOffset == kConfigReportOffset + 8);
// MIRRORS requires offset in block plus base to equal the record offset and the sizes to match, so
// the block's bytes line up with the record's from its base on.
MIRRORS(ip_block, ip_mode, ip_block::kRecordOffset);
MIRRORS(ip_block, ip, ip_block::kRecordOffset);
MIRRORS(ip_block, ip_mask, ip_block::kRecordOffset);
MIRRORS(ip_block, ip_gateway, ip_block::kRecordOffset);
MIRRORS(ip_block, ip_dns1, ip_block::kRecordOffset);
MIRRORS(ip_block, ip_dns2, ip_block::kRecordOffset);
MIRRORS(ip_block, ip_flag, ip_block::kRecordOffset);

// Scheduled-reboot block: report bytes 96 to 99.
static_assert(sizeof(reboot_block) == 4);
WIRE_AT(reboot_block, restart_en, 0);
WIRE_AT(reboot_block, restart_type, 1);
WIRE_AT(reboot_block, restart_time, 2);
// 24 + 96 = 120, where restart_en sits in the record.
static_assert(reboot_block::kRecordOffset == kConfigReportOffset + 96);
MIRRORS(reboot_block, restart_en, reboot_block::kRecordOffset);
MIRRORS(reboot_block, restart_type, reboot_block::kRecordOffset);
MIRRORS(reboot_block, restart_time, reboot_block::kRecordOffset);

// Device name block.
static_assert(sizeof(name_block) == 33);
WIRE_AT(name_block, ap_name, 0);
WIRE_AT(name_block, ap_name_len, 32);
// ap_name is at block offset 0, so this check forces name_block::kRecordOffset to equal the record
// offset of ap_name, 54.
MIRRORS(name_block, ap_name, name_block::kRecordOffset);
MIRRORS(name_block, ap_name_len, name_block::kRecordOffset);

// Wireless block: report bytes 100 to 427.
static_assert(sizeof(wireless_block) == 328);
// 24 + 100 = 124, where rf_count sits in the record.
static_assert(wireless_block::kRecordOffset == kConfigReportOffset + 100);
WIRE_AT(wireless_block, rf_count, 0);
WIRE_AT(wireless_block, rf_en, 1);
WIRE_AT(wireless_block, rf_type, 2);
WIRE_AT(wireless_block, country_code, 3);
WIRE_AT(wireless_block, network_mode, 4);
WIRE_AT(wireless_block, bandwidth, 5);
WIRE_AT(wireless_block, channel, 6);
WIRE_AT(wireless_block, expand_channel, 7);
WIRE_AT(wireless_block, tx_power, 8);
WIRE_AT(wireless_block, tx_power_min, 9);
WIRE_AT(wireless_block, tx_power_max, 10);
WIRE_AT(wireless_block, reserved_11, 11);
WIRE_AT(wireless_block, ssid_rf_type, 22);
WIRE_AT(wireless_block, ssid_id, 23);
WIRE_AT(wireless_block, ssid_hide, 24);
WIRE_AT(wireless_block, ssid_mac, 25);
WIRE_AT(wireless_block, ssid, 31);
WIRE_AT(wireless_block, ssid_len, 63);
WIRE_AT(wireless_block, secure_mode, 64);
WIRE_AT(wireless_block, wpapsk_auth_type, 65);
WIRE_AT(wireless_block, wpapsk_key_value, 66);
WIRE_AT(wireless_block, wpapsk_key_value_len, 130);
WIRE_AT(wireless_block, wpapsk_key_time, 131);
WIRE_AT(wireless_block, wep_auth_type, 135);
WIRE_AT(wireless_block, wep_key_index, 136);
WIRE_AT(wireless_block, wep_key_type0, 137);
// The middle WEP fields get no direct offset check here; the MIRRORS lines below pin them through
// the record's offsets.
WIRE_AT(wireless_block, wep_key_value3_len, 248);
WIRE_AT(wireless_block, reserved_249, 249);
WIRE_AT(wireless_block, wpa_radius_ip, 250);
WIRE_AT(wireless_block, wpa_radius_port, 254);
WIRE_AT(wireless_block, wpa_auth_type, 256);
WIRE_AT(wireless_block, wpa_key, 257);
WIRE_AT(wireless_block, wpa_key_len, 321);
WIRE_AT(wireless_block, wpa_key_time, 322);
WIRE_AT(wireless_block, ssid_count, 326);
WIRE_AT(wireless_block, reserved_327, 327);
// The reserved fields are not checked by name; their place follows from the named fields on both
// sides of them.
MIRRORS(wireless_block, rf_count, wireless_block::kRecordOffset);
MIRRORS(wireless_block, rf_en, wireless_block::kRecordOffset);
MIRRORS(wireless_block, rf_type, wireless_block::kRecordOffset);
MIRRORS(wireless_block, country_code, wireless_block::kRecordOffset);
MIRRORS(wireless_block, network_mode, wireless_block::kRecordOffset);
MIRRORS(wireless_block, bandwidth, wireless_block::kRecordOffset);
MIRRORS(wireless_block, channel, wireless_block::kRecordOffset);
MIRRORS(wireless_block, expand_channel, wireless_block::kRecordOffset);
MIRRORS(wireless_block, tx_power, wireless_block::kRecordOffset);
MIRRORS(wireless_block, tx_power_min, wireless_block::kRecordOffset);
MIRRORS(wireless_block, tx_power_max, wireless_block::kRecordOffset);
MIRRORS(wireless_block, ssid_rf_type, wireless_block::kRecordOffset);
MIRRORS(wireless_block, ssid_id, wireless_block::kRecordOffset);
MIRRORS(wireless_block, ssid_hide, wireless_block::kRecordOffset);
MIRRORS(wireless_block, ssid_mac, wireless_block::kRecordOffset);
MIRRORS(wireless_block, ssid, wireless_block::kRecordOffset);
MIRRORS(wireless_block, ssid_len, wireless_block::kRecordOffset);
MIRRORS(wireless_block, secure_mode, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpapsk_auth_type, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpapsk_key_value, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpapsk_key_value_len, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpapsk_key_time, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_auth_type, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_index, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_type0, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_value0, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_value0_len, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_type1, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_value1, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_value1_len, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_type2, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_value2, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_value2_len, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_type3, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_value3, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wep_key_value3_len, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpa_radius_ip, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpa_radius_port, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpa_auth_type, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpa_key, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpa_key_len, wireless_block::kRecordOffset);
MIRRORS(wireless_block, wpa_key_time, wireless_block::kRecordOffset);
MIRRORS(wireless_block, ssid_count, wireless_block::kRecordOffset);

// VLAN block: report bytes 732 to 741.
static_assert(sizeof(vlan_block) == 10);
// 24 + 732 = 756, where vlan_en sits in the record.
static_assert(vlan_block::kRecordOffset == kConfigReportOffset + 732);
WIRE_AT(vlan_block, vlan_en, 0);
WIRE_AT(vlan_block, reserved_1, 1);
WIRE_AT(vlan_block, vlan_id, 2);
WIRE_AT(vlan_block, vlan_id_wlan, 4);
WIRE_AT(vlan_block, vlan_id_lan, 6);
// vlan_flag and the reserved bytes are left out of MIRRORS: the matching record bytes 764 and 765
// are reserved_764.
WIRE_AT(vlan_block, vlan_flag, 8);
WIRE_AT(vlan_block, reserved_9, 9);
MIRRORS(vlan_block, vlan_en, vlan_block::kRecordOffset);
MIRRORS(vlan_block, vlan_id, vlan_block::kRecordOffset);
MIRRORS(vlan_block, vlan_id_wlan, vlan_block::kRecordOffset);
MIRRORS(vlan_block, vlan_id_lan, vlan_block::kRecordOffset);

// Switch block: report bytes 742 to 755.
static_assert(sizeof(switch_block) == 14);
static_assert(switch_block::kRecordOffset == kConfigReportOffset + 742);
// 766 + 14 = 780: the switch block is the record's last 14 bytes.
static_assert(switch_block::kRecordOffset + sizeof(switch_block) == sizeof(ap_info_stu));
WIRE_AT(switch_block, bridge_transparent, 0);
WIRE_AT(switch_block, tdmaEn, 1);
WIRE_AT(switch_block, vlan_pvid, 2);
WIRE_AT(switch_block, vlan_id_lan3, 4);
WIRE_AT(switch_block, vlan_id_lan4, 6);
// reserved_8 is four bytes, 8 to 11; a VLAN request zeroes its last two, together with wl_dfs and
// reserved_13.
WIRE_AT(switch_block, reserved_8, 8);
WIRE_AT(switch_block, wl_dfs, 12);
WIRE_AT(switch_block, reserved_13, 13);
MIRRORS(switch_block, bridge_transparent, switch_block::kRecordOffset);
MIRRORS(switch_block, tdmaEn, switch_block::kRecordOffset);
MIRRORS(switch_block, vlan_pvid, switch_block::kRecordOffset);
MIRRORS(switch_block, vlan_id_lan3, switch_block::kRecordOffset);
MIRRORS(switch_block, vlan_id_lan4, switch_block::kRecordOffset);
MIRRORS(switch_block, wl_dfs, switch_block::kRecordOffset);

// 328 + 14 = 342, with the switch block right behind the wireless block.
static_assert(sizeof(wireless_switch_block) == 342);
WIRE_AT(wireless_switch_block, switches, 328);
// 10 + 14 = 24, with the switch block right behind the VLAN block.
static_assert(sizeof(vlan_switch_block) == 24);
WIRE_AT(vlan_switch_block, switches, 10);

// Bridge order.
static_assert(sizeof(config_bridge) == 328);
WIRE_AT(config_bridge, bridge_work_mode, 0);
WIRE_AT(config_bridge, bridge_mac, 1);
WIRE_AT(config_bridge, bridge_channel, 7);
WIRE_AT(config_bridge, bridge_ssid, 8);
WIRE_AT(config_bridge, bridge_ssid_len, 40);
// One reserved byte sits between the link fields and secure_mode at 42.
WIRE_AT(config_bridge, reserved_41, 41);
WIRE_AT(config_bridge, secure_mode, 42);
WIRE_AT(config_bridge, wpapsk_auth_type, 43);
WIRE_AT(config_bridge, wpapsk_key_value, 44);
WIRE_AT(config_bridge, wpapsk_key_value_len, 108);
WIRE_AT(config_bridge, wpapsk_key_time, 109);
WIRE_AT(config_bridge, wep_auth_type, 113);
WIRE_AT(config_bridge, wep_key_index, 114);
WIRE_AT(config_bridge, wep_key_type0, 115);
WIRE_AT(config_bridge, wep_key_value0, 116);
WIRE_AT(config_bridge, wep_key_value0_len, 142);
WIRE_AT(config_bridge, wep_key_type1, 143);
WIRE_AT(config_bridge, wep_key_value1, 144);
WIRE_AT(config_bridge, wep_key_value1_len, 170);
WIRE_AT(config_bridge, wep_key_type2, 171);
WIRE_AT(config_bridge, wep_key_value2, 172);
WIRE_AT(config_bridge, wep_key_value2_len, 198);
WIRE_AT(config_bridge, wep_key_type3, 199);
WIRE_AT(config_bridge, wep_key_value3, 200);
WIRE_AT(config_bridge, wep_key_value3_len, 226);
WIRE_AT(config_bridge, reserved_227, 227);
WIRE_AT(config_bridge, wpa_radius_ip, 228);
WIRE_AT(config_bridge, wpa_radius_port, 232);
WIRE_AT(config_bridge, wpa_auth_type, 234);
WIRE_AT(config_bridge, wpa_key, 235);
WIRE_AT(config_bridge, wpa_key_len, 299);
WIRE_AT(config_bridge, wpa_key_time, 300);
// wpa_key_time ends at 303 and the 22-byte IP block must end where reserved_326 starts, so
// kBridgeSecurityBlockSize is 304.
WIRE_AT(config_bridge, ip_settings, kBridgeSecurityBlockSize);
WIRE_AT(config_bridge, reserved_326, 326);
WIRE_AT(config_bridge, reserved_327, 327);
// Bytes 0 to 40 mirror record 452 to 492 (report 428 to 468).
MIRRORS(config_bridge, bridge_work_mode, kBridgeLinkRecordOffset);
// bridge_mac at order offset 1 mirrors record offset 453, so the link base is 452.
MIRRORS(config_bridge, bridge_mac, kBridgeLinkRecordOffset);
MIRRORS(config_bridge, bridge_channel, kBridgeLinkRecordOffset);
MIRRORS(config_bridge, bridge_ssid, kBridgeLinkRecordOffset);
MIRRORS(config_bridge, bridge_ssid_len, kBridgeLinkRecordOffset);
// Bytes 42 to 303 mirror record 188 to 449 (report 164 to 425): 122 bytes earlier.
static_assert(kBridgeSecurityRecordOffset - kConfigReportOffset == 122);
// A base 122 above the report offset puts it at 146: secure_mode at 42 lands on record 188, and
// wpa_key_time at 300 on record 446.
MIRRORS(config_bridge, secure_mode, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpapsk_auth_type, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpapsk_key_value, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpapsk_key_value_len, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpapsk_key_time, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_auth_type, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_index, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_type0, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_value0, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_value0_len, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_type1, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_value1, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_value1_len, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_type2, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_value2, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_value2_len, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_type3, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_value3, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wep_key_value3_len, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpa_radius_ip, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpa_radius_port, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpa_auth_type, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpa_key, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpa_key_len, kBridgeSecurityRecordOffset);
MIRRORS(config_bridge, wpa_key_time, kBridgeSecurityRecordOffset);

// file_name spans 0 to 259, its length byte is at 260, three reserved bytes follow, and file_size
// takes 264 to 267.
static_assert(sizeof(upgrade_order) == 268);
WIRE_AT(upgrade_order, file_name, 0);
WIRE_AT(upgrade_order, file_name_len, 260);
WIRE_AT(upgrade_order, reserved_261, 261);
WIRE_AT(upgrade_order, file_size, 264);

// The header fields take 42 bytes, so the padding fills the rest of kArpFrameSize.
static_assert(sizeof(arp_announce_frame) == kArpFrameSize);
WIRE_AT(arp_announce_frame, eth_dest, 0);
WIRE_AT(arp_announce_frame, eth_source, 6);
WIRE_AT(arp_announce_frame, ether_type, 12);
WIRE_AT(arp_announce_frame, hw_type, 14);
WIRE_AT(arp_announce_frame, proto_type, 16);
WIRE_AT(arp_announce_frame, hw_len, 18);
WIRE_AT(arp_announce_frame, proto_len, 19);
WIRE_AT(arp_announce_frame, operation, 20);
// sender_mac 22 to 27, sender_ip 28 to 31, target_mac 32 to 37 and target_ip 38 to 41, in the
// order BuildArpFrame fills them.
WIRE_AT(arp_announce_frame, sender_mac, 22);
WIRE_AT(arp_announce_frame, sender_ip, 28);
WIRE_AT(arp_announce_frame, target_mac, 32);
WIRE_AT(arp_announce_frame, target_ip, 38);
WIRE_AT(arp_announce_frame, padding, 42);

#undef WIRE_AT
#undef REPORT_AT
#undef MIRRORS

// Every record is plain bytes: copyable with memcpy and with no padding anywhere.
static_assert(std::is_trivially_copyable_v<ap_info_stu> && std::is_standard_layout_v<ap_info_stu>);
// Alignment 1 lets a record start at any byte, such as the datagram at offset 16 of ap_packet_info
// or a survey entry at 3 + 44 times its index.
static_assert(alignof(ap_info_stu) == 1 && alignof(config_bridge) == 1 &&
              alignof(site_survey_answer) == 1 && alignof(datagram_header) == 1 &&
              alignof(ap_packet_info) == 1 && alignof(arp_announce_frame) == 1);
