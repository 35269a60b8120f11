/*
 * Keeps the device's record, the locks set by its work mode and one editable WirelessInput, and
 * builds every list from the record plus the current input. Most setters accept an unchanged value
 * first, then check the lock, then check that the current list offers the value. Only then do they
 * store it and rebuild what depends on it: country, network mode, bandwidth and DFS feed the
 * channel list, and the channel feeds the extension. NotOffered, Changes and Collect all read that
 * same input, so what the page shows and what a Save sends come from one state.
 */
#include "actions/WirelessModel.h"

#include <algorithm>

#include "common/TextCodec.h"
#include "common/ValueTables.h"

namespace {

// An empty list offers nothing; callers that treat an empty list as "keep the value" test for
// emptiness first.
bool Offers(const std::vector<Choice>& choices, int value) {
    return std::any_of(choices.begin(), choices.end(),
                       [&](const Choice& c) { return c.value == value; });
}

}  // namespace

WirelessModel::WirelessModel(const ap_info_stu& record, Start start)
    : record_(record), locks_(WirelessLocksFor(record.work_mode)) {
    in_ = WirelessInputFromRecord(record_);
    // AsReported overwrites the list values with the record's own. An expand_channel of 5 becomes
    // extension 2, and a wpapsk_auth_type of 7 becomes cipher 2.
    if (start == Start::AsReported) {
        in_.network_mode = record_.network_mode;
        in_.bandwidth = record_.bandwidth;
        in_.channel = record_.channel;
        in_.extension = record_.expand_channel <= 1 ? record_.expand_channel : 2;
        in_.psk_cipher = std::min<int>(record_.wpapsk_auth_type, 2);
    }
}

bool WirelessModel::AllLocked() const { return locks_.all_but_power; }
bool WirelessModel::ChannelLocked() const { return locks_.channel; }
bool WirelessModel::DfsShown() const { return IsDfsType(Type()); }
// DFS counts as on only for a type that shows the control, so a stored dfs_on has no effect on
// other types' channel lists.
bool WirelessModel::DfsOn() const { return DfsShown() && in_.dfs_on; }

std::vector<Choice> WirelessModel::Countries(const Translator& tr) const {
    std::vector<Choice> rows;
    for (int row = 0; row < kCountryCount; ++row)
        rows.push_back({tr ? tr(GetCountryName(row)) : GetCountryName(row), row});
    return rows;
}

std::vector<Choice> WirelessModel::NetworkModes(const Translator& tr) const {
    return BuildNetworkModeChoices(record_.rf_type, Type(), tr);
}

std::vector<Choice> WirelessModel::Bandwidths(const Translator& tr) const {
    std::vector<Choice> choices = BuildBandwidthChoices(record_.rf_type, Type(), in_.network_mode);
    if (tr)
        for (Choice& c : choices) c.text = tr(c.text);
    return choices;
}

std::vector<Choice> WirelessModel::Channels(const Translator& tr) const {
    return BuildChannelChoices(in_.country_row, Type(), record_.rf_type, in_.bandwidth, DfsOn(),
                               tr);
}

std::vector<Choice> WirelessModel::Extensions() const {
    // The extension list also depends on the channel list's size, so any change that alters
    // Channels() can alter this list.
    return BuildExtensionChoices(in_.channel, record_.rf_type, in_.network_mode, in_.bandwidth,
                                 Channels().size());
}

std::vector<Choice> WirelessModel::Securities() const {
    std::vector<Choice> choices = BuildSecurityChoices(Type());
    const int reported = record_.secure_mode;
    // Only a reported code in the kSecureNone to kSecureWpa2 range is added back. It goes before
    // the first larger code, so choices 0, 1 and 4 with a reported 3 (if in range) become 0, 1, 3,
    // 4.
    if (reported >= kSecureNone && reported <= kSecureWpa2 && !Offers(choices, reported)) {
        const auto at = std::find_if(choices.begin(), choices.end(),
                                     [&](const Choice& c) { return c.value > reported; });
        choices.insert(at, {GetSecureModeChoiceText(reported), reported});
    }
    return choices;
}

std::vector<Choice> WirelessModel::PskCiphers() const {
    // The TKIP&AES entry, code 2, appears only for PSK modes other than WPA-PSK.
    std::vector<Choice> choices = {{"AES", 0}, {"TKIP", 1}};
    if (Security().tkip_aes) choices.push_back({"TKIP&AES", 2});
    return choices;
}

std::vector<Choice> WirelessModel::RadiusCiphers() const {
    return {{"AES", 0}, {"TKIP", 1}, {"AES/TKIP", 2}};
}

// The country, channel and extension follow the channel lock alone, so they can stay editable
// while other fields are locked, or the reverse.
bool WirelessModel::Editable(WirelessField field) const {
    switch (field) {
        case WirelessField::Power:
            return true;
        case WirelessField::Dfs:
            return DfsShown();
        case WirelessField::Country:
        case WirelessField::Channel:
        case WirelessField::Extension:
            return !ChannelLocked();
        default:
            return !AllLocked();
    }
}

SecurityView WirelessModel::Security() const {
    SecurityView v;
    const int code = in_.secure_mode;
    // PSK covers the codes from kSecureWpaPsk to kSecureMixedPsk inclusive, and every one of them
    // except kSecureWpaPsk allows the mixed cipher.
    v.psk = code >= kSecureWpaPsk && code <= kSecureMixedPsk;
    v.tkip_aes = v.psk && code != kSecureWpaPsk;
    v.wep = code == kSecureWep;
    v.radius = code == kSecureWpa || code == kSecureWpa2;
    return v;
}

void WirelessModel::RebuildBandwidth() {
    const auto choices = Bandwidths();
    // After a mode change the bandwidth names a listed entry whenever a list exists; with an empty
    // list it stays as it was.
    if (!choices.empty() && !Offers(choices, in_.bandwidth)) in_.bandwidth = choices.front().value;
}

void WirelessModel::RebuildChannel() {
    // With no country the list is empty and the device keeps its channel.
    const auto choices = Channels();
    if (!choices.empty() && !Offers(choices, in_.channel)) in_.channel = choices.front().value;
}

void WirelessModel::RebuildExtension(int expand_channel) {
    const auto choices = Extensions();
    // With no extension choices, code 2 is stored. Otherwise SelectExtensionChoice picks the entry
    // from the wanted expand_channel, so callers pass the current extension to keep its side.
    in_.extension =
        choices.empty() ? 2 : choices[SelectExtensionChoice(choices, expand_channel)].value;
}

SetResult WirelessModel::SetCountry(int row) {
    // Returning Ok for the current value before the lock test lets a locked page set its own value
    // without failing.
    if (row == in_.country_row) return SetResult::Ok;
    if (!Editable(WirelessField::Country)) return SetResult::Locked;
    // The range is checked after the lock, so a locked page reports Locked even for a bad row.
    if (row < 0 || row >= kCountryCount) return SetResult::NotOffered;
    in_.country_row = row;
    RebuildChannel();
    // A new country passes 2 rather than the current extension, so the extension is chosen afresh
    // from the new list.
    RebuildExtension(2);
    return SetResult::Ok;
}

SetResult WirelessModel::SetNetworkMode(int code) {
    if (code == in_.network_mode) return SetResult::Ok;
    if (!Editable(WirelessField::NetworkMode)) return SetResult::Locked;
    if (!Offers(NetworkModes(), code)) return SetResult::NotOffered;
    in_.network_mode = code;
    RebuildBandwidth();
    // In work mode 6 a mode change rebuilds only the bandwidth; the channel and extension stay as
    // they are.
    if (record_.work_mode != 6) {
        RebuildChannel();
        RebuildExtension(in_.extension);
    }
    return SetResult::Ok;
}

SetResult WirelessModel::SetBandwidth(int code) {
    if (code == in_.bandwidth) return SetResult::Ok;
    if (!Editable(WirelessField::Bandwidth)) return SetResult::Locked;
    if (!Offers(Bandwidths(), code)) return SetResult::NotOffered;
    in_.bandwidth = code;
    // The bandwidth may be editable while the channel is locked; then the fixed channel and
    // extension are kept.
    if (!ChannelLocked()) {
        RebuildChannel();
        RebuildExtension(in_.extension);
    }
    return SetResult::Ok;
}

SetResult WirelessModel::SetChannel(int channel) {
    if (channel == in_.channel) return SetResult::Ok;
    if (!Editable(WirelessField::Channel)) return SetResult::Locked;
    if (!Offers(Channels(), channel)) return SetResult::NotOffered;
    in_.channel = channel;
    // The extension keeps its side (below or above) where the new channel has it.
    RebuildExtension(in_.extension);
    return SetResult::Ok;
}

SetResult WirelessModel::SetExtension(int code) {
    if (code == in_.extension) return SetResult::Ok;
    if (!Editable(WirelessField::Extension)) return SetResult::Locked;
    if (!Offers(Extensions(), code)) return SetResult::NotOffered;
    in_.extension = code;
    return SetResult::Ok;
}

SetResult WirelessModel::SetDfs(bool on) {
    // DFS is refused as not offered while hidden, before the unchanged test; no separate lock test
    // is needed because Editable(Dfs) is DfsShown.
    if (!DfsShown()) return SetResult::NotOffered;
    if (on == in_.dfs_on) return SetResult::Ok;
    in_.dfs_on = on;
    // Switching DFS changes which channels are listed, so a channel that leaves the list falls to
    // the first entry, and the extension follows it.
    RebuildChannel();
    RebuildExtension(in_.extension);
    return SetResult::Ok;
}

SetResult WirelessModel::SetSecurity(int code) {
    if (code == in_.secure_mode) return SetResult::Ok;
    if (!Editable(WirelessField::Security)) return SetResult::Locked;
    if (!Offers(Securities(), code)) return SetResult::NotOffered;
    in_.secure_mode = code;
    // WPA-PSK has no mixed cipher.
    if (!Security().tkip_aes && in_.psk_cipher == 2) in_.psk_cipher = 0;
    return SetResult::Ok;
}

SetResult WirelessModel::SetPskCipher(int code) {
    // The unchanged shortcut also requires the cipher to be offered, so a stored 2 under WPA-PSK
    // still goes through the lock and list checks.
    if (code == in_.psk_cipher && Offers(PskCiphers(), code)) return SetResult::Ok;
    if (!Editable(WirelessField::PskCipher)) return SetResult::Locked;
    if (!Offers(PskCiphers(), code)) return SetResult::NotOffered;
    in_.psk_cipher = code;
    return SetResult::Ok;
}

SetResult WirelessModel::SetRadiusCipher(int code) {
    if (code == in_.radius_cipher) return SetResult::Ok;
    if (!Editable(WirelessField::Radius)) return SetResult::Locked;
    if (!Offers(RadiusCiphers(), code)) return SetResult::NotOffered;
    in_.radius_cipher = code;
    return SetResult::Ok;
}

SetResult WirelessModel::SetWepAuth(int code) {
    if (code == in_.wep_auth) return SetResult::Ok;
    if (!Editable(WirelessField::Wep)) return SetResult::Locked;
    if (code != 0 && code != 1) return SetResult::NotOffered;
    in_.wep_auth = code;
    return SetResult::Ok;
}

SetResult WirelessModel::SetWepKeyIndex(int index) {
    if (index == in_.wep_key_index) return SetResult::Ok;
    if (!Editable(WirelessField::Wep)) return SetResult::Locked;
    if (index < 1 || index > 4) return SetResult::NotOffered;
    in_.wep_key_index = index;
    return SetResult::Ok;
}

SetResult WirelessModel::SetWepFormat(int key, bool hex) {
    // The key number is checked before it indexes wep_hex. SetWepKey does the same for wep_key.
    if (key < 0 || key > 3) return SetResult::NotOffered;
    if (hex == in_.wep_hex[key]) return SetResult::Ok;
    if (!Editable(WirelessField::Wep)) return SetResult::Locked;
    in_.wep_hex[key] = hex;
    return SetResult::Ok;
}

SetResult WirelessModel::SetWepKey(int key, std::u16string text) {
    if (key < 0 || key > 3) return SetResult::NotOffered;
    return Assign(WirelessField::Wep, in_.wep_key[key], std::move(text));
}

template <class T>
SetResult WirelessModel::Assign(WirelessField field, T& member, T value) {
    // Giving a fixed control the value it has is no change.
    if (member == value) return SetResult::Ok;
    if (!Editable(field)) return SetResult::Locked;
    member = std::move(value);
    return SetResult::Ok;
}

SetResult WirelessModel::SetSsid(std::u16string text) {
    return Assign(WirelessField::Ssid, in_.ssid, std::move(text));
}
SetResult WirelessModel::SetPower(std::u16string text) {
    return Assign(WirelessField::Power, in_.tx_power, std::move(text));
}
SetResult WirelessModel::SetPskKey(std::u16string text) {
    return Assign(WirelessField::PskKey, in_.psk_key, std::move(text));
}
SetResult WirelessModel::SetPskInterval(std::u16string text) {
    return Assign(WirelessField::PskInterval, in_.psk_interval, std::move(text));
}
SetResult WirelessModel::SetRadiusServer(std::string text) {
    return Assign(WirelessField::Radius, in_.radius_server, std::move(text));
}
SetResult WirelessModel::SetRadiusPort(std::u16string text) {
    return Assign(WirelessField::Radius, in_.radius_port, std::move(text));
}
SetResult WirelessModel::SetRadiusKey(std::u16string text) {
    return Assign(WirelessField::Radius, in_.radius_key, std::move(text));
}
SetResult WirelessModel::SetRadiusInterval(std::u16string text) {
    return Assign(WirelessField::Radius, in_.radius_interval, std::move(text));
}
SetResult WirelessModel::SetHideSsid(bool hide) {
    return Assign(WirelessField::HideSsid, in_.hide_ssid, hide);
}

std::vector<WirelessModel::Unoffered> WirelessModel::NotOffered() const {
    std::vector<Unoffered> out;
    // An empty list counts as offering anything, so a field with no list, such as the channel
    // without a country, is never reported.
    auto check = [&](const char* field, std::vector<Choice> choices, int value, std::string shown) {
        if (!choices.empty() && !Offers(choices, value))
            out.push_back({field, std::move(shown), std::move(choices)});
    };
    check("mode", NetworkModes(), in_.network_mode, std::to_string(in_.network_mode));
    check("bandwidth", Bandwidths(), in_.bandwidth, GetBandwidthText(in_.bandwidth));
    check("channel", Channels(), in_.channel, GetChannelText(in_.channel));
    // The extension goes out only on 2.4 GHz with 11b/g/n at 40MHz on a fixed channel.
    if (record_.rf_type == 0 && in_.network_mode == 4 && in_.bandwidth == 1 && in_.channel != 0)
        check("extension", Extensions(), in_.extension, ExtensionText(in_.channel, in_.extension));
    // The cipher is checked only while a PSK mode is selected, the only case in which its radios
    // show.
    if (Security().psk)
        check("cipher", PskCiphers(), in_.psk_cipher, PskCipherName(in_.psk_cipher));
    return out;
}

std::vector<FieldChange> WirelessModel::Changes() const {
    // The record built from the input is compared with the device's record, with the stored DFS
    // flag passed alongside.
    return WirelessChanges(record_, BuildWirelessFromInput(record_, in_), in_.dfs_on);
}

// Collect only reads the model, so it can be called again after further edits.
CollectResult WirelessModel::Collect(PendingConfig& out) const {
    return CollectWireless(record_, in_, out);
}
