// The pending-request list against a plain model of it: a vector walked from the front, as
// simple as the rules can be written. Random mixes of adding, answering, withdrawing and
// resend passes must give the same resends, in the same order, with the same counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/RetransmissionList.h"

namespace {

// One pending request in the model; remaining is the number of resend passes it still has, and id
// must equal the id the real list returned for the same Add.
struct ModelEntry {
    int remaining;
    std::string ip, mac;
    int msg_type;
    std::vector<uint8_t> data;
    uint64_t id;
};

// Entries stay in insertion order, so every walk runs from the oldest request to the newest, the
// order both lists must resend in.
class Model {
  public:
    uint64_t Add(const std::string& ip, const std::vector<uint8_t>& data, int type,
                 const std::string& mac, int tries) {
        // Ids are pre-incremented from 0, so the first is 1 and each add takes the next number;
        // the real list must give the same sequence.
        list_.push_back({tries, ip, mac, type, data, ++next_id_});
        return next_id_;
    }
    void Withdraw(uint64_t id) {
        // An id never given or already withdrawn matches nothing and leaves the list unchanged.
        std::erase_if(list_, [id](const ModelEntry& e) { return e.id == id; });
    }
    void Remove(const std::string& ip, int type, const std::string& mac) {
        // Only the oldest entry matching ip, mac and type is erased; later duplicates stay.
        for (auto it = list_.begin(); it != list_.end(); ++it) {
            if (it->ip == ip && it->mac == mac && it->msg_type == type) {
                list_.erase(it);
                return;
            }
        }
    }
    // An entry reaching a pass with remaining 0 is dropped and counted; otherwise it is counted
    // down and kept. With tries 2 it is returned twice, with remaining 1 then 0, and dropped on
    // the third pass; with tries 0 it is dropped on the first pass, never resent.
    std::vector<ModelEntry> TakeDue() {
        std::vector<ModelEntry> due;
        std::vector<ModelEntry> kept;
        for (ModelEntry& e : list_) {
            if (e.remaining == 0) {
                ++dropped;
                continue;
            }
            --e.remaining;
            // Discover, search, heartbeat and release requests are counted down and expire like
            // the rest but are never returned for resending.
            if (e.msg_type != VALTO_APDiscoverRequest && e.msg_type != VALTO_APSearchApRequest &&
                e.msg_type != VALTO_APHeartbeat && e.msg_type != VALTO_APReleaseRequest) {
                // The copy is taken after the decrement, so a returned entry shows the passes left
                // after this one.
                due.push_back(e);
                ++resent;
            }
            kept.push_back(e);
        }
        list_ = kept;
        return due;
    }
    std::size_t Count() const { return list_.size(); }
    uint64_t resent = 0, dropped = 0;

  private:
    std::vector<ModelEntry> list_;
    uint64_t next_id_ = 0;
};

// Joins the fields with "/" so the resend lists compare as whole strings and a mismatch prints
// readably; the payload is taken by pointer and length.
std::string Describe(uint64_t id, int remaining, const std::string& ip, const std::string& mac,
                     int type, const uint8_t* data, int len) {
    return std::to_string(id) + "/" + std::to_string(remaining) + "/" + ip + "/" + mac + "/" +
           std::to_string(type) + "/" + std::string(reinterpret_cast<const char*>(data), len);
}

}  // namespace

TEST(RetransmissionList, MatchesTheModelOverRandomOperations) {
    const std::vector<std::string> ips = {"198.51.100.2", "198.51.100.3", "198.51.100.23"};
    const std::vector<std::string> macs = {"02:00:00:00:00:01", "02:00:00:00:00:02"};
    // Resent types, and two that are only counted down.
    const std::vector<int> types = {VALTO_APConfigRequest, VALTO_APRebootRequest,
                                    VALTO_APWirelessSetRequest, VALTO_APDiscoverRequest,
                                    VALTO_APReleaseRequest};
    // Fixed seeds make every run replay the same operations; a failure names its seed and step.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](auto const& v) { return v[rng() % v.size()]; };
        CRetransmissionList list;
        Model model;
        std::vector<uint64_t> ids;
        for (int step = 0; step < 400; ++step) {
            // Values 0–3 add, 4–6 remove and 7 withdraws; 8 and 9, and 7 while no id exists yet,
            // run a resend pass.
            const unsigned op = rng() % 10;
            if (op < 4) {
                const std::string ip = pick(ips), mac = pick(macs);
                // Tries range over 0–3, so some entries drop on their very first pass.
                const int type = pick(types), tries = static_cast<int>(rng() % 4);
                std::vector<uint8_t> data(rng() % 4);
                for (auto& b : data) b = static_cast<uint8_t>('a' + rng() % 26);
                // An empty payload goes to the real list as a null pointer with length 0.
                const uint64_t a = list.Add(ip, data.empty() ? nullptr : data.data(), type,
                                            static_cast<int>(data.size()), mac, tries);
                ASSERT_EQ(a, model.Add(ip, data, type, mac, tries));
                ids.push_back(a);
            } else if (op < 7) {
                const std::string ip = pick(ips), mac = pick(macs);
                const int type = pick(types);
                list.Remove(ip, type, mac);
                model.Remove(ip, type, mac);
            } else if (op < 8 && !ids.empty()) {
                // Known ids, already gone ones and one never given.
                const uint64_t id = rng() % 5 == 0 ? 999999 : pick(ids);
                list.Withdraw(id);
                model.Withdraw(id);
            } else {
                std::vector<std::string> got, want;
                for (const auto& r : list.TakeDue())
                    got.push_back(Describe(r.id, r.remaining, r.ip, r.mac, r.msg_type, r.data,
                                           r.data_len));
                for (const auto& e : model.TakeDue())
                    want.push_back(Describe(e.id, e.remaining, e.ip, e.mac, e.msg_type,
                                            e.data.data(), static_cast<int>(e.data.size())));
                ASSERT_EQ(got, want) << "seed " << seed << " step " << step;
            }
            // Sizes are compared after every step, not only after resend passes.
            ASSERT_EQ(list.Count(), model.Count()) << "seed " << seed << " step " << step;
        }
        EXPECT_EQ(list.Resent(), model.resent);
        EXPECT_EQ(list.Dropped(), model.dropped);
        list.Clear();
        EXPECT_EQ(list.Count(), 0u);
        // After Clear, Remove and TakeDue on the empty list must find nothing.
        list.Remove(ips[0], types[0], macs[0]);  // nothing left to find after Clear
        EXPECT_TRUE(list.TakeDue().empty());
    }
}
