/*
 * Runs the survey and bridge commands against one device already found. Survey wires a SurveyIo to
 * the backend: it clears the stored entries, sends the survey request with retransmission and
 * reads the answered flag. CSiteSurvey, driven by RunSiteSurvey under ctx.wait, runs the survey to
 * its end. RunBridgeCommand surveys first and requires the access point given by o.to among the
 * entries heard. It builds the security form from that entry, lays the command-line options over
 * it and checks security, then addresses. It then sends one bridge request and polls the stored
 * status until success, failure or the end of the request window plus 2 s.
 */
#include "cli/CliBridge.h"

#include <algorithm>
#include <chrono>

#include "actions/BridgeSetup.h"
#include "actions/SiteSurvey.h"
#include "app/Language.h"
#include "cli/CliActions.h"
#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "cli/SurveyView.h"
#include "common/TextCodec.h"
#include "common/ValueTables.h"
#include "platform/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Interval of the status poll after the bridge request.
constexpr int kPollMs = 200;

// The record's four address bytes as text, used for sending and in messages.
std::string DeviceIp(const ap_info_stu& r) {
    return IpBytesToText(std::span<const uint8_t, 4>(r.ip));
}

// Runs one survey to its end; the entries heard, strongest first.
std::vector<config_otherwl_basic> Survey(CliBridgeContext& ctx, const ap_info_stu& device,
                                         bool& answered) {
    const std::string ip = DeviceIp(device);
    const std::string mac = device.mac;
    // The callbacks capture ctx, ip and mac by reference; they are valid only because the survey
    // runs to its end inside this call.
    SurveyIo io;
    io.ClearEntries = [&] { ctx.backend.ClearSurvey(); };
    io.SendRequest = [&] {
        WRITE_LOG_INFO("survey request to %s (%s)", ip.c_str(), mac.c_str());
        ctx.backend.Send(ip, VALTO_APSearchApRequest, {}, mac, true);
    };
    io.Answered = [&] { return ctx.backend.SurveyAnswered(); };
    CSiteSurvey survey(io, ctx.options.survey_seconds);
    // The entries are read even when the survey did not complete, so a partial answer still lists
    // what was heard.
    answered = RunSiteSurvey(survey, ctx.wait);
    std::vector<config_otherwl_basic> entries = ctx.backend.SurveyEntries();
    SortBySignal(entries);
    return entries;
}

// Refusals name the one device bridge is given.
int Refuse(CliBridgeContext& ctx, const CheckResult& check) {
    ctx.err << DeviceMessage(ctx.options.macs.front(), MessageText(check, LanguageTranslator()))
            << "\n";
    WRITE_LOG_INFO("input refused: %s", check.message.c_str());
    // 2 is the refused-input code; every caller of Refuse returns before anything is sent.
    return 2;
}

// Option errors carry the command's name prefix and the same exit code 2 as refusals.
int Usage(CliBridgeContext& ctx, const std::string& text) {
    ctx.err << "merrowin-cli: bridge: " << DeviceMessage(ctx.options.macs.front(), text) << "\n";
    return 2;
}

}  // namespace

int RunSurveyCommand(CliBridgeContext& ctx, const ap_info_stu& device) {
    bool answered = false;
    const auto entries = Survey(ctx, device, answered);
    // Interrupted during the survey: nothing more goes to the device, whatever was heard.
    if (!ctx.wait(0)) return kCliExitInterrupted;
    // The entries are printed even when the answer is incomplete; the missing answer then shows
    // only on stderr and in exit code 1.
    ctx.out << FormatSurvey(entries, ctx.options.format) << std::flush;
    if (!answered) {
        ctx.err << CliMessage("No complete survey answer from %s (%s)",
                              {device.mac, DeviceIp(device)})
                << "\n";
        return 1;
    }
    return 0;
}

int RunBridgeCommand(CliBridgeContext& ctx, const ap_info_stu& device) {
    const CliOptions& o = ctx.options;
    const std::string ip = DeviceIp(device);
    const std::string mac = device.mac;
    // The mode switch is checked before any survey traffic, so a device in the wrong position gets
    // nothing at all.
    if (!ModeSwitchAllowsBridge(device.mode_btn_status)) {
        CheckResult c;
        c.ok = false;
        c.message = kModeSwitchMessage;
        return Refuse(ctx, c);
    }

    bool answered = false;
    const auto entries = Survey(ctx, device, answered);
    // Interrupted during the survey: nothing more goes to the device, whatever was heard.
    if (!ctx.wait(0)) return kCliExitInterrupted;
    // The access point is found by exact comparison of SurveyMacText with --to, so the two must be
    // in the same text form.
    const auto heard = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return SurveyMacText(e) == o.to; });
    if (heard == entries.end()) {
        ctx.err << CliMessage(answered ? "%s does not hear %s"
                                       : "%s does not hear %s (no complete survey answer)",
                              {mac, o.to})
                << "\n";
        // The miss goes to stderr and also into the result output as a Failed row, in the chosen
        // format.
        DeviceResult r{mac, ip, ResultKind::Failed, "does not hear " + o.to,
                       CliMessage("does not hear %s", {o.to})};
        ctx.out << FormatResults({r}, o.format) << std::flush;
        return 1;
    }

    // The security step's start values, then what the command line changes.
    const BridgeDevice dev = BridgeDeviceFrom(device);
    // The form's defaults come from InitialSecurityForm over the device and the heard entry; each
    // option given below replaces one field of it.
    BridgeSecurityForm form = InitialSecurityForm(dev, *heard);
    if (o.ssid) form.ssid = LocalToWide(*o.ssid);
    // The bandwidth the channel list is built for: the device's own, or --bandwidth once it has
    // been accepted.
    int channel_bandwidth = dev.bandwidth;
    if (o.bandwidth) {
        const auto offered = BridgeBandwidthChoices(dev);
        // A bandwidth is accepted only when the device type offers a bandwidth choice at all and
        // the value is one of the listed choices.
        const bool ok = BridgeOffersBandwidth(dev.ap_type) &&
                        std::any_of(offered.begin(), offered.end(),
                                    [&](const Choice& c) { return c.value == *o.bandwidth; });
        if (!ok)
            return Usage(ctx, CliMessage("--bandwidth: %s is not offered for this device",
                                         {GetBandwidthText(*o.bandwidth)}));
        form.bandwidth = channel_bandwidth = *o.bandwidth;
    }
    const auto channels = BridgeChannelChoices(dev, channel_bandwidth);
    if (o.channel) {
        // channels.size() is passed in and compared as the not-found index, so a channel outside
        // the list is refused.
        if (SelectChoice(channels, *o.channel, channels.size()) == channels.size())
            return Usage(ctx, CliMessage("--channel: %s is not offered for this device",
                                         {std::to_string(*o.channel)}));
        form.channel = *o.channel;
    } else if (o.bandwidth) {
        // With only the bandwidth changed, the channel is picked again from the new bandwidth's
        // list, starting from the heard channel. This keeps the form from holding a channel that
        // list lacks.
        form.channel = channels[SelectChoice(channels, heard->channel)].value;
    }
    if (o.security) {
        const auto modes = BridgeSecurityChoices(dev.ap_type);
        if (SelectChoice(modes, *o.security, modes.size()) == modes.size())
            return Usage(ctx, CliMessage("--security: this mode is not offered for this device"));
        form.mode = *o.security;
    }
    if (o.cipher) {
        // A cipher needs a PSK mode, and tkip+aes additionally needs the mode's tkip_aes control.
        if (!ControlsForMode(form.mode).psk)
            return Usage(ctx, CliMessage("--cipher goes only with a PSK security mode"));
        if (*o.cipher == kCipherTkipAes && !ControlsForMode(form.mode).tkip_aes)
            return Usage(ctx, CliMessage("--cipher: tkip+aes is not offered with wpa-psk"));
        form.cipher = *o.cipher;
    }
    // The key and WEP fields are copied whether given or not; text options go through LocalToWide
    // like the SSID.
    form.key = LocalToWide(o.key);
    form.wep_auth = o.wep_auth;
    form.wep_index = o.wep_index;
    // Four WEP key slots, each holding its text and its hex flag.
    for (int i = 0; i < 4; ++i) {
        form.wep_keys.key[i] = LocalToWide(o.wep_keys[i]);
        form.wep_keys.hex[i] = o.wep_hex[i];
    }

    config_bridge security{};
    // On success CheckBridgeSecurity fills security for the order; on failure the command ends
    // with exit 2 before anything is sent.
    if (const CheckResult c = CheckBridgeSecurity(form, security); !c) return Refuse(ctx, c);
    ip_block addresses{};
    // The address step starts from the device's own addresses; only those named change.
    const IpSetTexts texts = WithNamedAddresses(o, {IpBytesToText(device.ip),
                                                    IpBytesToText(device.ip_mask),
                                                    IpBytesToText(device.ip_gateway),
                                                    IpBytesToText(device.ip_dns1),
                                                    IpBytesToText(device.ip_dns2),
                                                    {}});
    // The stored and own address lists are passed as callables, so the check fetches them itself.
    if (const CheckResult c = CheckBridgeAddresses(
            texts, ip, [&] { return ctx.backend.StoredIps(); }, addresses,
            [&] { return ctx.backend.OwnIps(); });
        !c)
        return Refuse(ctx, c);

    // A dry run ends after every check, reporting the checked new address, sending nothing and
    // exiting 0.
    if (o.dry_run) {
        const std::string what = "station of " + o.to + ", ip " + IpBytesToText(addresses.ip);
        ctx.out << FormatResults({WouldChangeResult(mac, ip, what)}, o.format) << std::flush;
        return 0;
    }
    // This is the last stop check; past it the bridge order goes out.
    if (!ctx.wait(0)) return kCliExitInterrupted;

    // The answer shows as the device's status; an older one must not count.
    ctx.backend.MarkUnconfirmed(mac);
    // One payload carrying both checked blocks, security and addresses.
    const Payload order = BridgeOrder(security, addresses);
    WRITE_LOG_INFO("send date_len:%d, ip:%s, mac:%s, msg_type:VALTO_APBridgeSetRequest",
                   static_cast<int>(order.size()), ip.c_str(), mac.c_str());
    ctx.backend.Send(ip, VALTO_APBridgeSetRequest, order, mac, true);

    // The wait covers the backend's whole retransmission window plus 2 s for the status report; a
    // 6000 ms window waits until 8000 ms after the send.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(ctx.backend.RequestWindowMs() + 2000);
    int status = 0;
    while (true) {
        status = ctx.backend.StoredDevice(mac).ap_status;
        if (status == kStatusBridgeSuccess || status == kStatusBridgeFail ||
            Clock::now() >= deadline)
            break;
        // A stop here does not give kCliExitInterrupted: the last status read decides, and without
        // a bridge status the result is NoAnswer with exit 1.
        if (!ctx.wait(kPollMs)) break;
    }
    DeviceResult r{mac, ip, ResultKind::NoAnswer, {}, {}};
    if (status == kStatusBridgeSuccess || status == kStatusBridgeFail) {
        r.kind = status == kStatusBridgeSuccess ? ResultKind::Done : ResultKind::Failed;
        // detail is English and goes to the log; shown is in the user's language.
        r.detail = GetStatusText(status, EnglishTranslator());
        r.shown = GetStatusText(status, LanguageTranslator());
        WRITE_LOG_INFO("%s %s: %s", mac.c_str(), ip.c_str(), r.detail.c_str());
    } else {
        ctx.err << CliMessage("No answer from %s (%s)", {mac, ip}) << "\n";
    }
    ctx.out << FormatResults({r}, o.format) << std::flush;
    // Only a bridge success exits 0; a bridge failure and no answer both give 1.
    return r.kind == ResultKind::Done ? 0 : 1;
}
