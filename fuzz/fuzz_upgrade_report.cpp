// A firmware upgrade as the devices' reports drive it: the answers to the order and the start
// request and the upgrade status reports accepted and handled into the in-memory store, while
// the upgrade action's one-second timers poll the stored statuses; then what the upgrade
// dialog, merrowin-cli and the device list show of the devices.
//
// Three devices are stored as a search leaves them: 02:4d:57:00:00:01 and :02 (198.51.100.3
// and .4, type 14, the batch) and :03 (198.51.100.5, type 6, left alone). Input: records as in
// FuzzEngine.h, except that a record of length 0 lets 1 + selector % 128 seconds pass.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "actions/FirmwareUpgrade.h"
#include "common/ValueTables.h"
#include "fuzz/FuzzEngine.h"
#include "protocol/Payloads.h"

namespace {

constexpr int kMaxSeconds = 400;  // a whole run is about 250

void Check(bool ok) {
    if (!ok) std::abort();
}

bool KnownStatus(int status) { return status >= kStatusOffline && status <= kStatusPending; }

void StoreDevices(CSqlManagement& store, std::vector<UpgradeTarget>& targets) {
    for (int i = 0; i < 3; ++i) {
        ap_info_stu r{};
        std::snprintf(r.mac, sizeof r.mac, "02:4d:57:00:00:%02x", i + 1);
        r.ap_type = i < 2 ? 14 : 6;
        const uint8_t ip[4] = {198, 51, 100, static_cast<uint8_t>(3 + i)};
        std::memcpy(r.ip, ip, 4);
        std::memcpy(r.version, "AP-1.0.0", 8);
        r.version_len = 8;
        store.UpdateApInfo(r);
        targets.push_back({"198.51.100." + std::to_string(3 + i), r.mac, int(r.ap_type)});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    static const upgrade_order order = *BuildUpgradeOrder("AP-9.9.9.bin", 100017);
    {
        fuzz::Engine fe(store);
        std::vector<UpgradeTarget> targets;
        StoreDevices(store, targets);

        CFirmwareUpgrade::Io io;
        io.SendPacketMutilcast = [&](const std::string& ip, uint16_t type, const uint8_t* bytes,
                                     int len, const std::string& mac, bool retransmit) {
            return fe.engine.SendPacketMutilcast(ip, type, bytes, len, mac, retransmit);
        };
        io.SendDiscoverBroadcast = [&] { fe.engine.SendDiscoverBroadcast(); };
        io.GetApStatus = [](const std::string& mac) { return store.GetApStatus(mac); };
        io.IsApUpgradeWaiting = [](const std::string& mac) {
            return store.IsApUpgradeWaiting(mac);
        };
        io.ResetApUpgradeFailed = [](const std::string& mac) {
            return store.ResetApUpgradeFailed(mac);
        };
        io.SetTimer = [](int, bool) {};
        CFirmwareUpgrade::View view;
        view.Statuses = [](const std::vector<std::pair<std::string, int>>& statuses) {
            // What the dialog's list shows for each device.
            for (const auto& [mac, status] : statuses) {
                Check(KnownStatus(status));
                Check(!GetStatusText(status).empty());
            }
        };
        view.StartRequestsSent = [](const std::vector<std::string>& macs) {
            for (const std::string& mac : macs) Check(mac != "02:4d:57:00:00:03");
        };
        CFirmwareUpgrade run(targets, io, view);
        run.Start(14, order);
        run.SendOrders();
        run.OrdersSent();

        int seconds = 0;
        fuzz::ForEachRecord(data, size, 64, [&](const fuzz::Record& r) {
            if (r.length == 0) {
                for (int s = 1 + r.selector % 128; s > 0 && seconds < kMaxSeconds; --s, ++seconds) {
                    for (int id : {CFirmwareUpgrade::kTransferTimer, CFirmwareUpgrade::kFlashTimer,
                                   CFirmwareUpgrade::kWaitTimer, CFirmwareUpgrade::kStatusTimer})
                        run.OnTimer(id);
                    fe.engine.CheckManageApRetransmission();
                }
                return;
            }
            fe.Deliver(r.Port(), r.SenderLast(), r.bytes, r.length);
        });
        run.Close();
        Check(run.CurrentPhase() == CFirmwareUpgrade::Phase::Ended);

        // The device list after the run: every stored device with a known status.
        std::vector<ap_info_stu> list;
        int pages = 0, online = 0;
        Check(store.QueryApList(13, list, pages, online, 50, 1, true, ""));
        Check(online >= 0 && static_cast<size_t>(online) <= list.size());
        for (const ap_info_stu& r : list) {
            Check(KnownStatus(r.ap_status));
            ap_info_stu one;
            store.GetApInfo(r.mac, one);
            Check(std::string(one.mac) == r.mac);
            Check(store.GetApStatus(r.mac) == r.ap_status);
        }
    }
    fuzz::ClearStore(store);
    return 0;
}
