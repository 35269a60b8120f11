/*
 * Turns a surveyed network and a device record into the start values, choice lists and checks of a
 * bridge wizard's security and address steps, and packs the results into wire blocks.
 * InitialSecurityForm combines the choice builders with SecurityFromSurveyCode and CipherForMode
 * to preselect values. CheckBridgeSecurity and CheckBridgeAddresses validate the edited forms and
 * fill config_bridge and ip_block, which BridgeOrder joins into one payload. No state is kept
 * between calls.
 */
#include "actions/BridgeSetup.h"

#include <algorithm>
#include <cstring>

#include "common/DeviceText.h"
#include "common/TextCodec.h"
#include "common/ValueTables.h"

namespace {

// Device type codes for which BridgeOffersBandwidth returns true.
constexpr int kBandwidthTypes[] = {10, 12, 13, 271};

// ssid_len is capped at the field width and the text ends at the first NUL, so an oversized length
// cannot read past the field.
std::string SurveySsid(const config_otherwl_basic& entry) {
    const std::size_t n = std::min<std::size_t>(entry.ssid_len, sizeof entry.ssid);
    const char* begin = reinterpret_cast<const char*>(entry.ssid);
    return std::string(begin, std::find(begin, begin + n, '\0'));
}

}  // namespace

// An unknown code falls back to no security and leaves the cipher alone. Only code 1 sets
// wep_open; the other codes pick a mode and a cipher together, so code 6 gives WPA2-PSK with TKIP
// and AES.
SurveySecurity SecurityFromSurveyCode(int code) {
    switch (code) {
        case 1:
            return {kSecureWep, -1, true};
        case 2:
            return {kSecureWpaPsk, kCipherAes};
        case 3:
            return {kSecureWpaPsk, kCipherTkip};
        case 4:
            return {kSecureWpa2Psk, kCipherAes};
        case 5:
            return {kSecureWpa2Psk, kCipherTkip};
        case 6:
            return {kSecureWpa2Psk, kCipherTkipAes};
        case 7:
            return {kSecureMixedPsk, kCipherAes};
        case 8:
            return {kSecureMixedPsk, kCipherTkip};
        case 9:
            return {kSecureMixedPsk, kCipherTkipAes};
        case 10:
            return {kSecureWpaPsk, kCipherTkipAes};
        default:
            return {kSecureNone, -1};
    }
}

// WEP is inserted in second place only for types IsDfsType accepts, so list positions differ
// between types. InitialSecurityForm therefore matches entries by value, not by index.
std::vector<Choice> BridgeSecurityChoices(int ap_type) {
    std::vector<Choice> list{{"None", kSecureNone}};
    if (IsDfsType(ap_type)) list.push_back({"WEP", kSecureWep});
    list.push_back({"WPA-PSK", kSecureWpaPsk});
    list.push_back({"WPA2-PSK", kSecureWpa2Psk});
    list.push_back({"Mixed WPA/WPA2-PSK", kSecureMixedPsk});
    return list;
}

bool BridgeOffersBandwidth(int ap_type) {
    return std::find(std::begin(kBandwidthTypes), std::end(kBandwidthTypes), ap_type) !=
           std::end(kBandwidthTypes);
}

// Fields are psk, tkip_aes and wep_keys in that order. WPA-PSK shows the key without TKIP&AES,
// WPA2-PSK and Mixed show both, WEP shows only its key page, and any other mode shows nothing.
SecurityControls ControlsForMode(int mode) {
    switch (mode) {
        case kSecureWep:
            return {false, false, true};
        case kSecureWpaPsk:
            return {true, false, false};
        case kSecureWpa2Psk:
        case kSecureMixedPsk:
            return {true, true, false};
        default:
            return {};
    }
}

// Only the pair WPA-PSK with TKIP&AES changes, to AES; every other pair passes through.
int CipherForMode(int mode, int cipher) {
    if (mode == kSecureWpaPsk && cipher == kCipherTkipAes) return kCipherAes;
    return cipher;
}

BridgeDevice BridgeDeviceFrom(const ap_info_stu& r) {
    BridgeDevice d;
    d.ap_type = r.ap_type;
    d.rf_type = r.rf_type;
    d.country_code = r.country_code;
    d.bandwidth = r.bandwidth;
    d.network_mode = r.network_mode;
    // Any non-zero wl_dfs counts as on.
    d.dfs = r.wl_dfs != 0;
    return d;
}

// Auto is placed first with value 0, and any 0 entry from the shared builder is dropped, so Auto
// appears once. The remaining entries are relabelled with their channel number as text.
std::vector<Choice> BridgeChannelChoices(const BridgeDevice& device, int bandwidth,
                                         const Translator& tr) {
    std::vector<Choice> list{{Translate(tr, "Auto"), 0}};
    for (const Choice& c : BuildChannelChoices(CountryRowFromCode(device.country_code),
                                               device.ap_type, device.rf_type, bandwidth,
                                               device.dfs, tr, ChannelVariant::BridgeWizard)) {
        if (c.value != 0) list.push_back({std::to_string(c.value), c.value});
    }
    return list;
}

std::vector<Choice> BridgeBandwidthChoices(const BridgeDevice& device) {
    return BuildBandwidthChoices(device.rf_type, device.ap_type, device.network_mode);
}

BridgeSecurityForm InitialSecurityForm(const BridgeDevice& device,
                                       const config_otherwl_basic& entry) {
    BridgeSecurityForm f;
    f.ap_type = device.ap_type;
    std::copy(std::begin(entry.mac), std::end(entry.mac), f.peer_mac.begin());
    f.ssid = LocalToWide(SurveySsid(entry));

    const auto bandwidths = BridgeBandwidthChoices(device);
    // SelectChoice's result is used as an index, so the bandwidth is only set when the list is
    // non-empty. The channel list is never empty because Auto is always its first entry.
    if (!bandwidths.empty())
        f.bandwidth = bandwidths[SelectChoice(bandwidths, entry.bandwidth)].value;
    // The channel list follows the device's own bandwidth until the user picks another.
    const auto channels = BridgeChannelChoices(device, device.bandwidth);
    f.channel = channels[SelectChoice(channels, entry.channel)].value;

    const SurveySecurity s = SecurityFromSurveyCode(entry.secure_mode);
    const auto modes = BridgeSecurityChoices(device.ap_type);
    const bool offered =
        std::any_of(modes.begin(), modes.end(), [&](const Choice& c) { return c.value == s.mode; });
    // A mode the device's list does not offer, such as WEP on a non-DFS type, starts at None.
    f.mode = offered ? s.mode : kSecureNone;
    // The survey cipher is taken when the code gives one, then the mode rule applies: code 10
    // gives WPA-PSK with TKIP&AES, which ends as AES.
    if (s.cipher >= 0) f.cipher = s.cipher;
    f.cipher = CipherForMode(f.mode, f.cipher);
    if (s.wep_open) f.wep_auth = 0;
    return f;
}

CheckResult CheckBridgeSecurity(const BridgeSecurityForm& form, config_bridge& block) {
    // The block is zeroed first, so a failed check never leaves a half-filled block behind.
    block = config_bridge{};
    // An empty key interval counts as 0.
    const std::u16string interval = form.key_interval.empty() ? u"0" : form.key_interval;

    if (CheckResult r = CheckBridgeSsid(form.ssid, form.ap_type); !r) return r;
    const bool psk =
        form.mode == kSecureWpaPsk || form.mode == kSecureWpa2Psk || form.mode == kSecureMixedPsk;
    if (form.mode == kSecureWep) {
        // The WEP key index is passed one-based.
        if (CheckResult r = CheckWepKeys(form.wep_keys, form.wep_index + 1, true); !r) return r;
    } else if (psk) {
        if (CheckResult r = CheckBridgePskSettings(form.key, interval); !r) return r;
    }

    BridgeChoices c;
    c.peer_mac = form.peer_mac;
    c.channel = static_cast<uint8_t>(form.channel);
    // The SSID is converted to the local encoding and cut to kDeviceTextBudget.
    c.ssid = CutLocalText(WideToLocal(form.ssid), kDeviceTextBudget);
    c.secure_mode = static_cast<uint8_t>(form.mode);
    if (psk) {
        // The cipher rule is applied again here, so a form edited to WPA-PSK with TKIP&AES still
        // sends AES.
        c.psk.auth_type = static_cast<uint8_t>(CipherForMode(form.mode, form.cipher));
        c.psk.key = WideToLocal(form.key);
        // When ParseFieldNumber gives no value, the interval is sent as 0.
        c.psk.key_time = static_cast<uint32_t>(ParseFieldNumber(interval).value_or(0));
    } else if (form.mode == kSecureWep) {
        c.wep.auth_type = static_cast<uint8_t>(form.wep_auth);
        c.wep.key_index = static_cast<uint8_t>(form.wep_index);
        for (int i = 0; i < 4; ++i) {
            // A key marked hex is sent with type 1, an ASCII key with type 0.
            c.wep.keys[i].type = form.wep_keys.hex[i] ? 1 : 0;
            c.wep.keys[i].text = WideToLocal(form.wep_keys.key[i]);
        }
    }
    block = BuildBridgeSecurity(c);
    return {};
}

CheckResult CheckBridgeAddresses(const IpSetTexts& texts, const std::string& current_ip,
                                 const IpListSource& stored_ips, ip_block& block,
                                 const IpListSource& own_ips) {
    block = ip_block{};
    // Checks run in order and the first failure is returned: the field rules, then an address in
    // use by a stored device, then one of the PC's own addresses.
    if (CheckResult r = CheckBridgeIpSettings(texts); !r) return r;
    if (CheckResult r = CheckIpInUse(texts.ip, current_ip, stored_ips); !r) return r;
    if (CheckResult r = CheckNotOwnAddress(texts.ip, own_ips); !r) return r;
    IpAddressSet set;
    set.ip = IpTextToBytes(texts.ip);
    set.mask = IpTextToBytes(texts.mask);
    set.gateway = IpTextToBytes(texts.gateway);
    set.dns1 = IpTextToBytes(texts.dns1);
    set.dns2 = IpTextToBytes(texts.dns2);
    block = BuildIpBlock(set, 0);
    return {};
}

Payload BridgeOrder(const config_bridge& security, const ip_block& addresses) {
    return BridgeSetPayload(security, addresses);
}

// Only mode switch statuses 0 and 2 allow a bridge; every other value refuses it.
bool ModeSwitchAllowsBridge(int mode_btn_status) {
    return mode_btn_status == 0 || mode_btn_status == 2;
}
