#pragma once
// The rules of turning a device into a station of another device's network: what the security
// step offers and preselects for a surveyed network, the order of its checks, the 304-byte
// security part and the 22-byte address part of the bridge order, and the finished order.
// The wizard and merrowin-cli both collect their inputs into the forms below and call these.

#include <string>
#include <vector>

#include "common/ChannelPlan.h"
#include "common/Validation.h"
#include "protocol/Payloads.h"
#include "protocol/wire.h"

// Ciphers of the PSK modes as the order carries them.
inline constexpr int kCipherAes = 0;
inline constexpr int kCipherTkip = 1;
inline constexpr int kCipherTkipAes = 2;

// Security mode and cipher that a surveyed network's security code preselects. cipher is -1
// when the code leaves the cipher as it is; wep_open says the WEP authentication goes to Open.
struct SurveySecurity {
    int mode = kSecureNone;
    int cipher = -1;
    bool wep_open = false;
};
SurveySecurity SecurityFromSurveyCode(int code);

// The security list: None, WEP (DFS device types only), WPA-PSK, WPA2-PSK, Mixed; each entry
// carries its security mode code. Always built whole, so WEP can never be listed twice.
std::vector<Choice> BridgeSecurityChoices(int ap_type);
// Bandwidth list shown only for these device types.
bool BridgeOffersBandwidth(int ap_type);

// What the security step shows for a mode.
struct SecurityControls {
    bool psk = false;       // key field and cipher radios shown and enabled
    bool tkip_aes = false;  // the TKIP&AES radio enabled
    bool wep_keys = false;  // WEP key sub-page shown
};
SecurityControls ControlsForMode(int mode);
// The cipher after the mode rule: WPA-PSK has no TKIP&AES, which turns into AES.
int CipherForMode(int mode, int cipher);

// Device values the security step depends on.
struct BridgeDevice {
    int ap_type = 0;
    int rf_type = 0;
    int country_code = 0;  // the device's numeric country code
    int bandwidth = 0;
    int network_mode = 0;
    bool dfs = false;
};
BridgeDevice BridgeDeviceFrom(const ap_info_stu& record);

// Channel list for the device at `bandwidth`: "Auto" (0) first, then the channel numbers.
std::vector<Choice> BridgeChannelChoices(const BridgeDevice& device, int bandwidth,
                                         const Translator& tr = {});
// Bandwidth list for the device's band, type and network mode.
std::vector<Choice> BridgeBandwidthChoices(const BridgeDevice& device);

// The security step's fields, as typed (window texts).
struct BridgeSecurityForm {
    int ap_type = 0;
    MacBytes peer_mac{};  // the surveyed network chosen
    std::u16string ssid;
    int channel = 0;    // 0: automatic
    int bandwidth = 0;  // read but not sent
    int mode = kSecureNone;
    int cipher = kCipherAes;
    std::u16string key;
    std::u16string key_interval = u"0";
    int wep_auth = 0;   // 0 Open, 1 Share
    int wep_index = 0;  // default key, 0 to 3
    WepKeyTexts wep_keys;
};

// The security step's start values for a surveyed network: its SSID, channel (when offered,
// else Auto), bandwidth (when offered, else the first), mode and cipher from its code with the
// mode rule applied. A WEP network for a device that offers no WEP starts at None.
BridgeSecurityForm InitialSecurityForm(const BridgeDevice& device,
                                       const config_otherwl_basic& entry);

// The security step's checks in order (SSID, then the chosen mode's key rules); on success the
// 304-byte security part is filled (everything after it zero).
CheckResult CheckBridgeSecurity(const BridgeSecurityForm& form, config_bridge& block);

// The address step: the wizard's address rules, then the in-use check against the stored
// devices (the device's own current address passes); on success the address part is filled.
// `own_ips`: the PC's own addresses, refused like an address in use.
CheckResult CheckBridgeAddresses(const IpSetTexts& texts, const std::string& current_ip,
                                 const IpListSource& stored_ips, ip_block& block,
                                 const IpListSource& own_ips = {});

// The whole 328-byte order: byte 0 2, the security part, the address part, bytes 326 and 327
// zero, the SSID re-encoded for the device.
Payload BridgeOrder(const config_bridge& security, const ip_block& addresses);

// A device whose hardware mode switch is not Off (mode_btn_status other than 0 and 2) cannot
// be made a station.
bool ModeSwitchAllowsBridge(int mode_btn_status);
inline constexpr const char* kModeSwitchMessage =
    "The Mode Switch is at AP position, please switch it to Off position to modify to other "
    "operating mode.";
