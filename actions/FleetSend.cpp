/*
 * Turns a fleet backup into per-device plans and carries out a FleetPlan. A restore looks up the
 * target's saved device and hands it to PlanSettings. A copy takes a saved device's settings
 * without its name. The sender walks the plans in their order, and the wait after saving merges
 * every sending device's own wait into one.
 */
#include "actions/FleetSend.h"

#include <algorithm>
#include <span>

#include "common/ValueTables.h"

SettingsPlan PlanRestore(const ap_info_stu& target, const FleetBackup& backup, bool with_address,
                         const IpListSource& stored_ips, const IpListSource& own_ips) {
    // The MAC is read up to its first NUL inside the field and looked up as it stands. The
    // backup's MACs are lower case and colon separated.
    const std::string mac(target.mac, strnlen(target.mac, sizeof target.mac));
    if (const FleetDevice* saved = backup.Find(mac))
        return PlanSettings(target, SourceFromBackup(*saved, with_address), stored_ips, own_ips);
    // No saved device: the plan carries the device's identity and a failed check.
    // FleetPlan::AnyRefused then holds for the whole plan, so RunFleetSender sends to no device.
    SettingsPlan plan;
    plan.mac = mac;
    plan.ip = IpBytesToText(std::span<const uint8_t, 4>(target.ip, 4));
    plan.name.assign(
        target.ap_name,
        strnlen(target.ap_name, std::min<std::size_t>(target.ap_name_len, sizeof target.ap_name)));
    plan.check.ok = false;
    plan.check.message = "Not in the backup file";
    return plan;
}

SettingsSource CopySourceFromBackup(const FleetDevice& device) {
    SettingsSource source = SourceFromBackup(device, false);
    source.name.reset();
    return source;
}

void RunFleetSender(const FleetPlan& plan, const ConfigTransport& transport, std::stop_token stop) {
    if (plan.AnyRefused()) return;
    for (const SettingsPlan& p : plan.plans) {
        if (stop.stop_requested()) return;
        if (p.pending.AnyChange()) RunConfigSender(p.pending, transport, stop);
    }
}

ConfigWait WaitAfterFleetSave(const FleetPlan& plan) {
    ConfigWait longest;
    for (const SettingsPlan& p : plan.plans) {
        // Refused or unchanged plans are never sent, so their waits do not count. With none left,
        // the default ConfigWait is returned.
        if (p.Refused() || !p.pending.AnyChange()) continue;
        const ConfigWait w = WaitAfterSave(p.pending);
        longest.seconds = std::max(longest.seconds, w.seconds);
        longest.rediscover = longest.rediscover || w.rediscover;
        longest.rounds = std::max(longest.rounds, w.rounds);
    }
    return longest;
}
