#pragma once
// Configuring one device: what its four settings pages (wireless, IP and name, VLAN, scheduled
// reboot) check on Save and in which order, what they hand on when the checks pass, which
// requests then go to the device in which order, and what the user waits for afterwards.
//
// Both front ends use this: the configuration dialog reads its controls into the *Input records
// and shows the first failed check; merrowin-cli fills the same records from the device's own
// values and the options typed. Nothing here touches a window, the network or the store; the
// sender reaches the engine through ConfigTransport.

#include <array>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "common/ChannelPlan.h"
#include "common/Validation.h"
#include "protocol/Payloads.h"
#include "protocol/wire.h"

// ---------------------------------------------------------------------------------------------
// What the pages hold. Texts are what the edits show (UTF-16, as typed); codes are the codes of
// the selected choices.

struct WirelessInput {
    std::u16string ssid;
    bool hide_ssid = false;
    int country_row = kNoCountry;  // kNoCountry: the device's own numeric code is kept
    int network_mode = 0;
    int bandwidth = 0;
    int channel = 0;
    int extension = 2;  // the selected extension code (0 below, 1 above), 2 when none
    std::u16string tx_power;
    bool dfs_on = false;  // DFS types only
    int secure_mode = kSecureNone;
    // PSK modes (2 to 4)
    int psk_cipher = 0;  // 0 AES, 1 TKIP, 2 TKIP&AES
    std::u16string psk_key;
    std::u16string psk_interval;
    // WEP (1)
    int wep_auth = 0;       // 0 Open, 1 Share
    int wep_key_index = 1;  // the default key, 1 to 4
    std::array<std::u16string, 4> wep_key;
    std::array<bool, 4> wep_hex{};  // the key's format: Hex, else ASCII
    // WPA and WPA2 with a RADIUS server (5, 6)
    int radius_cipher = 0;      // 0 AES, 1 TKIP, 2 AES/TKIP
    std::string radius_server;  // the address as typed
    std::u16string radius_port;
    std::u16string radius_key;
    std::u16string radius_interval;
};

// One field a Save would change: its name (as the command line lists it), what the device has
// and what it would get. Keys are never written out: `from` and `to` stay empty for them.
struct FieldChange {
    std::string field;
    std::string from, to;
    bool operator==(const FieldChange&) const = default;
};

struct IpInput {
    std::string ip, mask, gateway, dns1, dns2;  // address control texts
    std::u16string name;                        // device name (the lists' location)
};

// Which VLAN edit a check refers to.
enum class VlanField { None, Manage, Wlan, Lan2, Pvid, Lan3, Lan4 };

struct VlanInput {
    bool enabled = false;
    std::u16string manage, wlan, lan2, pvid, lan3, lan4;
};

struct RebootInput {
    bool enabled = false;
    std::u16string hour, minute;
    uint8_t day_mask = 0;  // OR of the kReboot* bits of the checked day boxes
    bool everyday = false;
};

struct ConfigInputs {
    WirelessInput wireless;
    IpInput ip;
    VlanInput vlan;
    RebootInput reboot;
};

// The pages as they open on a record: every field shows the device's value, each list's
// selection as the channel plan places it.
WirelessInput WirelessInputFromRecord(const ap_info_stu& record);
IpInput IpInputFromRecord(const ap_info_stu& record);
VlanInput VlanInputFromRecord(const ap_info_stu& record);
RebootInput RebootInputFromRecord(const ap_info_stu& record);
ConfigInputs ConfigInputsFromRecord(const ap_info_stu& record);

// ---------------------------------------------------------------------------------------------
// Which controls a device lets the user change.

struct WirelessLocks {
    bool all_but_power = false;  // Station and Universal Repeater: only the power is editable
    bool channel = false;        // WISP: country, channel and extension channel are fixed
};
WirelessLocks WirelessLocksFor(int work_mode);

// The VLAN edits a device type has (Manage VLAN and WLAN always).
struct VlanFields {
    bool lan2 = false;
    bool lan2_as_lan = false;  // the LAN2 field is labelled "LAN"
    bool pvid = false;
    bool lan3 = false;
    bool lan4 = false;
};
VlanFields VlanFieldsFor(int ap_type);
// The VLAN page is read-only unless the device is an access point or of a DFS type.
bool VlanEditable(int work_mode, int ap_type);
// The reduced types have no VLAN tab at all.
bool HasVlanTab(int ap_type);

// The text of a security mode as the options name it: none, wep, wpa-psk, wpa2-psk, mixed, wpa,
// wpa2.
std::string SecurityOptionName(int secure_mode);
// The network mode's text in the device's list, or empty.
std::string NetworkModeName(int rf_type, int ap_type, int code);
// A WPA-PSK cipher code's text: AES, TKIP, TKIP&AES.
std::string PskCipherName(int code);
// The extension channel as shown: the channel number below or above, or "none".
std::string ExtensionText(int channel, int expand_channel);

// The security choices offered: all seven, without WEP, WPA and WPA2 for the reduced types.
std::vector<Choice> BuildSecurityChoices(int ap_type);

// ---------------------------------------------------------------------------------------------
// Save.

// The block a Save fills and the sender reads. The target is set when the dialog opens; the
// flags and blocks by the pages' collects.
struct PendingConfig {
    std::string ip_text;   // the device's address now
    std::string mac_text;  // its MAC text
    int ap_type = 0;       // its type code
    bool name_changed = false;
    bool wireless_changed = false;
    bool ip_changed = false;
    bool vlan_changed = false;
    bool reboot_changed = false;
    name_block name{};
    wireless_block wireless{};
    switch_block wireless_extra{};
    ip_block ip{};
    vlan_block vlan{};
    switch_block vlan_extra{};
    reboot_block reboot{};
    // What changed, for the log and the command line: field names only, never a key's value.
    std::vector<std::string> changes;
    // The same with the old and new values (keys left out).
    std::vector<FieldChange> details;

    // All flags off, every block zero; the target stays.
    void Clear();
    bool AnyChange() const {
        return name_changed || wireless_changed || ip_changed || vlan_changed || reboot_changed;
    }
};

enum class ConfigPage { Wireless, Ip, Vlan, Reboot };

struct CollectResult {
    CheckResult check;  // the first failed check; ok when every page passed
    ConfigPage page = ConfigPage::Wireless;
    VlanField vlan_field = VlanField::None;  // the VLAN edit to focus

    explicit operator bool() const { return check.ok; }
};

// One page each; `record` is the device's record as the dialog opened on it, whose `ap_type`
// chooses the rules. Each clears and fills only its own part of `out`.
CollectResult CollectWireless(const ap_info_stu& record, const WirelessInput& in,
                              PendingConfig& out);
// `own_ips` are the PC's own addresses, which no device may be given.
CollectResult CollectIp(const ap_info_stu& record, const IpInput& in,
                        const IpListSource& stored_ips, PendingConfig& out,
                        const IpListSource& own_ips = {});
// The address half of the IP page alone (the command line's set-ip), and the name half.
CollectResult CollectAddress(const ap_info_stu& record, const IpInput& in,
                             const IpListSource& stored_ips, PendingConfig& out,
                             const IpListSource& own_ips = {});
CollectResult CollectName(const ap_info_stu& record, const IpInput& in, PendingConfig& out);
CollectResult CollectVlan(const ap_info_stu& record, const VlanInput& in, PendingConfig& out);
CollectResult CollectReboot(const ap_info_stu& record, const RebootInput& in, PendingConfig& out);

// Pages a Save looks at: the dialog all four; a command-line change only the ones it names, so
// it neither checks nor sends the others.
enum ConfigPages : unsigned {
    kPageWireless = 1,
    kPageIp = 2,
    kPageVlan = 4,
    kPageReboot = 8,
    kAllPages = 15,
};

// The pages a Save of this device looks at: all but the VLAN page where the device has none or
// its work mode fixes it (a page the operator cannot change never blocks a Save).
unsigned ConfigPagesFor(const ap_info_stu& record);

// The whole Save: clears `out`, collects wireless, IP, VLAN and reboot in that order (those in
// `pages`), stopping at the first failure, and when both the address and the VLANs change asks
// the device to apply the address with the VLAN request instead (ip_flag 0, vlan_flag 1).
CollectResult CollectConfig(const ap_info_stu& record, const ConfigInputs& in,
                            const IpListSource& stored_ips, PendingConfig& out,
                            unsigned pages = kAllPages, const IpListSource& own_ips = {});

// The wireless request the page's values make, before any check, and the fields it changes
// against the record that the operator can see (counts and the SSID's band are not fields).
WirelessRequest BuildWirelessFromInput(const ap_info_stu& record, const WirelessInput& in);
std::vector<FieldChange> WirelessChanges(const ap_info_stu& record, const WirelessRequest& request,
                                         bool dfs_on);
// Changes of the address set, the VLAN page and the reboot schedule, field by field.
std::vector<FieldChange> AddressChanges(const ap_info_stu& record, const ip_block& block);
std::vector<FieldChange> VlanChanges(const ap_info_stu& record, const vlan_block& block,
                                     const switch_block& extra);
std::vector<FieldChange> RebootChanges(const ap_info_stu& record, const reboot_block& block);

// ---------------------------------------------------------------------------------------------
// Sending.

struct ConfigStep {
    enum class Kind {
        Send,           // a request to the device's current address
        AnnounceNewIp,  // tell the device table the address it is about to get
    } kind = Kind::Send;
    uint16_t msg_type = 0;
    Payload payload;
    std::string new_ip;  // AnnounceNewIp
};

// Name, wireless (with the switch block for DFS types), reboot, VLAN (with the switch block for
// 11ac types), then the address announcement and the IP request. Names and SSIDs are re-encoded
// for the device here.
std::vector<ConfigStep> PlanConfigSend(const PendingConfig& pending);

// The address the IP request gives the device, "%d.%d.%d.%d".
std::string NewIpText(const PendingConfig& pending);

struct ConfigTransport {
    // SendPacketMutilcast with retransmission.
    std::function<bool(const std::string& ip, uint16_t msg_type, const Payload& data,
                       const std::string& mac)>
        send;
    // UpdateManageApIp(mac, current ip, new ip).
    std::function<void(const std::string& mac, const std::string& ip, const std::string& new_ip)>
        announce_new_ip;
};

// The sender's one pass. Stops between requests when asked to. Logs each request and what it
// changes, never a key.
void RunConfigSender(const PendingConfig& pending, const ConfigTransport& transport,
                     std::stop_token stop = {});

// The waiting dialog after a Save: 60 s without rediscovery after a VLAN change, else 15 s with
// three rediscovery rounds after an address change, else none (seconds 0).
struct ConfigWait {
    int seconds = 0;
    bool rediscover = false;
    int rounds = 0;
};
ConfigWait WaitAfterSave(const PendingConfig& pending);
