#pragma once
// The wireless page of one device: what it offers in its current state, how a choice changes
// the lists below it, which controls the work mode fixes, which security fields show, and the
// payload. The configuration dialog binds its controls to one of these and shows what it says;
// merrowin-cli turns its options into the same calls, so both send the same bytes for the same
// change.
//
// Two ways to start. The dialog starts as the channel plan places the device (a value the lists
// do not offer shows the list's fallback, and that field counts as changed); the command line
// starts from exactly what the device reported, so nothing the operator did not name moves.

#include <string>
#include <vector>

#include "actions/DeviceConfig.h"

enum class WirelessField {
    Ssid,
    HideSsid,
    Country,
    NetworkMode,
    Bandwidth,
    Channel,
    Extension,
    Power,
    Dfs,
    Security,
    PskCipher,
    PskKey,
    PskInterval,
    Wep,  // authentication, default key, the four keys and their formats
    Radius,
};

// Why a setter refused.
enum class SetResult {
    Ok,
    NotOffered,  // the lists do not offer this value in the current state
    Locked,      // the device's work mode fixes this control
};

// Which security fields show for the selected mode.
struct SecurityView {
    bool psk = false;       // key, interval and the three cipher radios
    bool tkip_aes = false;  // the TKIP&AES radio enabled (not with WPA-PSK)
    bool wep = false;       // the WEP sub-page
    bool radius = false;    // the RADIUS sub-page
};

class WirelessModel {
  public:
    enum class Start { Offered, AsReported };
    explicit WirelessModel(const ap_info_stu& record, Start start = Start::Offered);

    const ap_info_stu& Record() const { return record_; }
    const WirelessInput& Input() const { return in_; }
    int Type() const { return record_.ap_type; }

    // The lists in the current state, each entry carrying its code (channel for channels).
    // Texts are English source texts; `tr` translates those that are translated.
    std::vector<Choice> Countries(const Translator& tr = {}) const;
    std::vector<Choice> NetworkModes(const Translator& tr = {}) const;
    std::vector<Choice> Bandwidths(const Translator& tr = {}) const;
    std::vector<Choice> Channels(const Translator& tr = {}) const;
    std::vector<Choice> Extensions() const;
    // The security modes offered for the type, and the device's own mode when the type's list
    // lacks it: a mode the list does not offer is kept as reported, never dropped to "None".
    std::vector<Choice> Securities() const;
    std::vector<Choice> PskCiphers() const;
    std::vector<Choice> RadiusCiphers() const;

    bool Editable(WirelessField field) const;
    bool DfsShown() const;
    SecurityView Security() const;

    // Choices, with the dependent lists rebuilt as the page rebuilds them.
    SetResult SetCountry(int row);
    SetResult SetNetworkMode(int code);
    SetResult SetBandwidth(int code);
    SetResult SetChannel(int channel);
    SetResult SetExtension(int code);
    SetResult SetDfs(bool on);
    SetResult SetSecurity(int code);
    SetResult SetPskCipher(int code);
    SetResult SetRadiusCipher(int code);
    SetResult SetWepAuth(int code);
    SetResult SetWepKeyIndex(int index);  // 1 to 4
    SetResult SetWepFormat(int key, bool hex);
    // Typed texts: checked on Save, as the page checks them.
    SetResult SetSsid(std::u16string text);
    SetResult SetHideSsid(bool hide);
    SetResult SetPower(std::u16string text);
    SetResult SetPskKey(std::u16string text);
    SetResult SetPskInterval(std::u16string text);
    SetResult SetWepKey(int key, std::u16string text);
    SetResult SetRadiusServer(std::string text);
    SetResult SetRadiusPort(std::u16string text);
    SetResult SetRadiusKey(std::u16string text);
    SetResult SetRadiusInterval(std::u16string text);

    // The list choices whose value the lists do not offer in the current state (a device
    // started as reported may hold such values): the option-style field name ("channel"),
    // the value and the offered choices.
    struct Unoffered {
        std::string field, value;
        std::vector<Choice> offered;
    };
    std::vector<Unoffered> NotOffered() const;

    // Fields a Save would change against the device's record, and what each goes from and to
    // (key values are never given, only that they change).
    std::vector<FieldChange> Changes() const;
    // The page's checks in order, then the payload (Save). Changes the operator cannot see
    // (the record's radio and SSID counts) send nothing on their own.
    CollectResult Collect(PendingConfig& out) const;

  private:
    bool ChannelLocked() const;
    bool AllLocked() const;
    bool DfsOn() const;
    void RebuildBandwidth();
    void RebuildChannel();
    void RebuildExtension(int expand_channel);
    template <class T>
    SetResult Assign(WirelessField field, T& member, T value);

    ap_info_stu record_;
    WirelessLocks locks_;
    WirelessInput in_;
};
