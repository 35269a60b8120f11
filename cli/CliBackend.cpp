#include "cli/CliBackend.h"

#include <chrono>

#include "actions/Search.h"

namespace {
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
    auto next_broadcast = Clock::now() + std::chrono::seconds(kBroadcastEverySeconds);
    while (true) {
        for (const auto& mac : macs) {
            if (found.count(mac)) continue;
            const ap_info_stu r = be.StoredDevice(mac);
            if (r.mac[0] != '\0') found[mac] = r;
        }
        if (found.size() == macs.size() || Clock::now() >= deadline) break;
        if (!wait(kPollMs)) break;
        if (Clock::now() >= next_broadcast) {
            be.Broadcast();
            next_broadcast += std::chrono::seconds(kBroadcastEverySeconds);
        }
    }
    return found;
}
