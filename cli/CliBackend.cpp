/*
 * Two search loops over a CCliBackend that wait until named devices show up in the store.
 * FindNamedDevices looks up exact MACs one by one. ResolveTargets matches each target, whether
 * MAC, IP or name, against the whole stored list with MatchDeviceRef and turns a missing or
 * ambiguous match into a message. Both call StartSearch first, then cycle through three steps:
 * look at the store, wait kPollMs through the caller's wait function, and rebroadcast each
 * kBroadcastEverySeconds. A false from wait ends the loop.
 */
#include "cli/CliBackend.h"

#include <algorithm>
#include <chrono>

#include "actions/DeviceRef.h"
#include "actions/Search.h"
#include "cli/CliOutput.h"

namespace {
// The store is looked at this often; each call to the caller's wait asks for this many
// milliseconds.
constexpr int kPollMs = 200;
}

std::map<std::string, ap_info_stu> FindNamedDevices(CCliBackend& be,
                                                    const std::vector<std::string>& macs,
                                                    int timeout_s,
                                                    const std::function<bool(int ms)>& wait) {
    using Clock = std::chrono::steady_clock;
    std::map<std::string, ap_info_stu> found;
    be.StartSearch();
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
    // StartSearch has already broadcast once, so the first rebroadcast is due one period later.
    auto next_broadcast = Clock::now() + std::chrono::seconds(kBroadcastEverySeconds);
    while (true) {
        for (const auto& mac : macs) {
            // A MAC already found is not looked up again, so its record is the one from the first
            // poll that saw it.
            if (found.count(mac)) continue;
            const ap_info_stu r = be.StoredDevice(mac);
            // An empty first mac byte marks the zeroed record StoredDevice gives for a device it
            // does not hold.
            if (r.mac[0] != '\0') found[mac] = r;
        }
        // The test runs before any wait, so an empty macs list (0 == 0) or devices already stored
        // return at once.
        if (found.size() == macs.size() || Clock::now() >= deadline) break;
        // A stop ends the search with what was found so far; the caller sees it only as a smaller
        // map.
        if (!wait(kPollMs)) break;
        if (Clock::now() >= next_broadcast) {
            be.Broadcast();
            next_broadcast += std::chrono::seconds(kBroadcastEverySeconds);
        }
    }
    return found;
}

bool ResolveTargets(CCliBackend& be, const std::vector<std::string>& targets, int timeout_s,
                    const std::function<bool(int ms)>& wait, std::vector<std::string>& macs,
                    std::string& error, bool& stopped) {
    using Clock = std::chrono::steady_clock;
    stopped = false;
    be.StartSearch();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(timeout_s);
    auto next_broadcast = start + std::chrono::seconds(kBroadcastEverySeconds);
    std::vector<DeviceRefMatch> matches;
    while (true) {
        // Matches are rebuilt from a fresh listing each round, and only the last round's matches
        // are used after the loop.
        const std::vector<ap_info_stu> devices = be.StoredDevices();
        matches.clear();
        bool all = true;
        for (const auto& t : targets) {
            matches.push_back(MatchDeviceRef(t, devices));
            // A target read as a MAC counts as resolved whatever the store holds; an IP or name
            // target needs at least one matching device.
            all = all && (matches.back().kind == DeviceRefMatch::Kind::Mac ||
                          !matches.back().macs.empty());
        }
        // Settled after one broadcast period, or after the whole timeout when that is shorter.
        // This gives a second device of the same name time to answer before a single match is
        // accepted.
        const bool settled = Clock::now() - start >=
                             std::chrono::seconds(std::min(kBroadcastEverySeconds, timeout_s));
        if ((all && settled) || Clock::now() >= deadline) break;
        // On a stop, the function returns with macs and error untouched.
        if (!wait(kPollMs)) {
            stopped = true;
            return false;
        }
        if (Clock::now() >= next_broadcast) {
            be.Broadcast();
            next_broadcast += std::chrono::seconds(kBroadcastEverySeconds);
        }
    }
    macs.clear();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const DeviceRefMatch& m = matches[i];
        // Zero or several matches is an error, and the first such target in order decides the
        // message.
        if (m.macs.size() != 1) {
            std::string list;
            for (const auto& c : m.candidates) list += "\n  " + c;
            // An address that matches nothing gets no list of similar devices; only a name does.
            if (m.macs.empty() && m.kind == DeviceRefMatch::Kind::Ip)
                error = CliMessage("no device found has the address %s", {targets[i]});
            else if (m.macs.empty())
                error = CliMessage("no device found is named %s", {targets[i]}) +
                        (list.empty() ? "" : "\n" + CliMessage("similar names:") + list);
            else
                error = CliMessage("%s names %s devices; name one by its MAC:",
                                   {targets[i], std::to_string(m.macs.size())}) +
                        list;
            return false;
        }
        // Two targets naming the same device give one entry, so macs can be shorter than targets;
        // first-named order is kept.
        if (std::find(macs.begin(), macs.end(), m.macs[0]) == macs.end()) macs.push_back(m.macs[0]);
    }
    return true;
}
