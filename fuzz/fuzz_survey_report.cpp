// A site survey as it travels: the answer's datagrams accepted on the configuration port and
// handled into the in-memory store while the survey action polls for completion, then the
// list read back and shown as the wizard's list and merrowin-cli show it.
//
// Input: records as in FuzzEngine.h; every record goes to the configuration port with a valid
// magic and the survey's message type written over its header (the other header fields and
// the payload are the input's), so the bytes reach the survey handler and the store.
#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "actions/SiteSurvey.h"
#include "cli/SurveyView.h"
#include "fuzz/FuzzEngine.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// What the lists show, with what must hold whatever the devices sent.
void ShowList(CSqlManagement& store) {
    std::vector<config_otherwl_basic> first;
    Check(store.GetOtherApList(SurveySortKey(1), true, first));
    std::set<std::string> macs;
    for (const config_otherwl_basic& e : first) {
        Check(SurveySsidText(e).size() <= sizeof e.ssid);
        const std::string mac = SurveyMacText(e);
        Check(macs.insert(mac).second);  // one row per network
        config_otherwl_basic byMac;
        store.GetOtherApInfo(mac, byMac);
        Check(std::memcmp(&byMac, &e, sizeof e) == 0);  // the wizard's pick reads the same row
        (void)SurveySecurityText(e.secure_mode);
        Check(SignalImage(e.signal) >= 1 && SignalImage(e.signal) <= 5);
    }
    // Every column, both directions: the same rows in another order.
    for (int column = 1; column <= 5; ++column) {
        for (bool ascending : {true, false}) {
            std::vector<config_otherwl_basic> list;
            Check(store.GetOtherApList(SurveySortKey(column), ascending, list));
            Check(list.size() == first.size());
        }
    }
    std::vector<config_otherwl_basic> cli;
    Check(store.GetOtherApList(4, false, cli));
    SortBySignal(cli);
    const std::string table = FormatSurvey(cli, CliFormat::Table);
    Check(static_cast<size_t>(std::count(table.begin(), table.end(), '\n')) == cli.size() + 1);
    const auto json = nlohmann::json::parse(FormatSurvey(cli, CliFormat::Json), nullptr, false);
    Check(!json.is_discarded() && json.is_array() && json.size() == cli.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CSqlManagement store(CSqlManagement::kInMemoryDatabase);
    {
        fuzz::Engine fe(store);
        SurveyIo io;
        io.ClearEntries = [] { store.DeleteOtherApInfo(); };
        io.SendRequest = [&] {
            fe.engine.SendPacketMutilcast("198.51.100.3", VALTO_APSearchApRequest, nullptr, 0,
                                          "02:4d:57:00:00:01", true);
        };
        io.Answered = [&] { return fe.engine.search_ap_done.load(); };
        CSiteSurvey survey(io, 8);
        survey.Start();
        uint8_t datagram[kMaxDatagramSize + 64];
        fuzz::ForEachRecord(data, size, 64, [&](const fuzz::Record& r) {
            const size_t n = std::min(r.length, sizeof datagram);
            std::memcpy(datagram, r.bytes, n);
            if (n >= 6) {
                datagram[0] = 0x88;
                datagram[1] = 0x19;
                datagram[4] = VALTO_APSearchApRequest;
                datagram[5] = 0;
            }
            fe.Deliver(kConfigPort, r.SenderLast(), datagram, n);
            if (survey.Tick()) ShowList(store);  // the scan ended: the wizard fills its list
        });
        ShowList(store);
    }
    fuzz::ClearStore(store);
    return 0;
}
