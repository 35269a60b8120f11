// The list search answered by the in-memory index must give exactly what the LIKE search over
// the table gives: the same devices on the same page, the same page and online counts, for
// random devices, random search texts and every kind of write in between.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "StoreTestUtil.h"

using namespace storetest;

namespace {

struct Result {
    bool ok = false;
    std::vector<std::string> macs;
    int pages = -1;
    int online = -1;
    bool operator==(const Result&) const = default;
};

Result RunQuery(CSqlManagement& store, CSqlManagement::SearchMethod method, int key, int perPage,
           int page, bool ascending, const std::string& search) {
    store.SetSearchMethod(method);
    std::vector<ap_info_stu> list;
    Result r;
    r.pages = r.online = 0;
    r.ok = store.QueryApList(key, list, r.pages, r.online, perPage, page, ascending, search);
    for (const ap_info_stu& info : list) r.macs.emplace_back(info.mac);
    return r;
}

class SearchIndexEquivalence : public ::testing::Test {
  protected:
    void SetUp() override {
        // Display texts with non-ASCII letters, whose case LIKE does not fold.
        CSqlManagement::SetTranslator([](const std::string& s) {
            return s.size() % 2 ? "Äé" + s : s + "ä在线";
        });
        store = MemoryStore();
        CSqlManagement::SetTranslator({});
    }

    std::mt19937 rng{20261213};
    std::unique_ptr<CSqlManagement> store;
    std::vector<ap_info_stu> all;  // the stored devices, read at the start of each round
    std::vector<std::string> touched;  // MACs written in the last round

    void ReadAll() {
        all.clear();
        int pages = 0, online = 0;
        store->QueryApList(0, all, pages, online, 100000, 1, true, "");
    }

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Pieces chosen so that searches meet case, wildcards, quotes, escapes, digits and UTF-8.
    std::string RandomText(int maxPieces) {
        static const std::vector<std::string> pieces = {
            "a", "B", "c", "mast", "MAST", "%", "_", "\\", "'", "6", "36", "1", ".", ":", " ",
            "ä", "Ä", "é", "在", "线", "ab", "-", "x", "Z", "0"};
        std::string s;
        for (int n = Uniform(0, maxPieces); n > 0; --n) s += pieces[Uniform(0, pieces.size() - 1)];
        return s;
    }

    ap_info_stu RandomDevice(int n) {
        const std::string ip = "10." + std::to_string(Uniform(0, 2)) + "." +
                               std::to_string(Uniform(0, 70)) + "." + std::to_string(n % 250);
        ap_info_stu r = MakeRecord(MacText(n), ip, RandomText(5));
        r.ap_type = static_cast<uint16_t>(Uniform(0, 3) ? Uniform(1, 20) : Uniform(257, 280));
        r.work_mode = static_cast<uint8_t>(Uniform(0, 7));
        r.channel = static_cast<uint8_t>(Uniform(0, 165));
        r.tx_power = static_cast<uint8_t>(Uniform(0, 30));
        r.secure_mode = static_cast<uint8_t>(Uniform(0, 8));
        r.bridge_transparent = static_cast<uint8_t>(Uniform(0, 1));
        r.tdmaEn = static_cast<uint8_t>(Uniform(0, 1));
        r.up_time = static_cast<uint32_t>(Uniform(0, 900000));
        SetText(r.ssid, r.ssid_len, RandomText(4));
        SetText(r.version, r.version_len, RandomText(3));
        if (Uniform(0, 15) == 0) {
            // Bytes a device may send: a NUL inside the length, and invalid UTF-8.
            SetText(r.ap_name, r.ap_name_len, std::string("ab\0cd\xff", 6));
        }
        return r;
    }

    // A search text: a piece of what some device shows, re-cased, or random text.
    std::string RandomSearch() {
        const int kind = Uniform(0, 9);
        if (kind < 5) {
            if (all.empty()) return "a";
            // Half the time a device written since the last round: its new texts must be found.
            const ap_info_stu* pick = &all[Uniform(0, all.size() - 1)];
            const bool recent = !touched.empty() && Uniform(0, 1);
            if (recent) {
                const std::string& mac = touched[Uniform(0, touched.size() - 1)];
                for (const ap_info_stu& a : all) {
                    if (mac == a.mac) pick = &a;
                }
            }
            const ap_info_stu& d = *pick;
            const std::string shown[] = {
                std::string(d.ap_name, d.ap_name_len), std::string(d.ssid, d.ssid_len),
                std::string(d.version, d.version_len), d.mac,
                IpBytesToText(std::span<const uint8_t, 4>(d.ip)),
                std::to_string(d.channel)};
            std::string s = shown[Uniform(0, 5)];
            if (s.empty()) return "x";
            if (recent) return s;  // whole, so that it tells the new texts from the old
            const size_t from = Uniform(0, s.size() - 1);
            s = s.substr(from, Uniform(1, s.size() - from));
            for (char& c : s) {
                if (Uniform(0, 1)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            return s;
        }
        if (kind == 5) return std::string(1, "0123456789.:abcdefonline"[Uniform(0, 23)]);
        if (kind == 6 && Uniform(0, 3) == 0) {
            return Uniform(0, 1) ? std::string("a\0b", 3) : std::string("\xff\xfe");
        }
        std::string s = RandomText(3);
        if (s.empty()) return Uniform(0, 1) ? "Online" : "";  // also no search at all
        return s;
    }

    void Mutate(int devices) {
        const std::string mac = MacText(Uniform(1, devices));
        touched.push_back(mac);
        switch (Uniform(0, 4)) {
            case 0: {
                const int n = Uniform(1, devices + 20);
                touched.push_back(MacText(n));
                store->UpdateApInfo(RandomDevice(n));
                break;
            }
            case 1:
                store->UpdateApUptime(mac, "10.9." + std::to_string(Uniform(0, 99)) + ".6",
                                      static_cast<uint32_t>(Uniform(0, 5000000)));
                break;
            case 2:
                store->SetApStatus(mac, Uniform(0, 9));
                break;
            case 3:
                store->DeleteApInfo(mac);
                break;
            default:
                store->SetApStatus(mac, 6);
                store->SetApUpgrading(mac);
                break;
        }
    }
};

TEST_F(SearchIndexEquivalence, IndexAgreesWithLikeOverRandomDevicesAndSearches) {
    constexpr int kDevices = 300;
    for (int n = 1; n <= kDevices; ++n) ASSERT_TRUE(store->UpdateApInfo(RandomDevice(n)));
    int compared = 0, nonEmpty = 0;
    for (int round = 0; round < 8; ++round) {
        ReadAll();
        for (int q = 0; q < 150; ++q) {
            const std::string search = RandomSearch();
            const int key = Uniform(0, 13);
            const int perPage = std::array{1, 7, 30, 100}[Uniform(0, 3)];
            const int page = Uniform(0, 3) ? 1 : Uniform(0, 40);
            const bool ascending = Uniform(0, 1);
            SCOPED_TRACE("round " + std::to_string(round) + " search '" + search + "' key " +
                         std::to_string(key) + " perPage " + std::to_string(perPage) + " page " +
                         std::to_string(page));
            const Result like = RunQuery(*store, CSqlManagement::SearchMethod::Like, key, perPage,
                                    page, ascending, search);
            const Result index = RunQuery(*store, CSqlManagement::SearchMethod::Index, key, perPage,
                                     page, ascending, search);
            ASSERT_TRUE(like.ok);
            ASSERT_EQ(index, like);
            ++compared;
            if (like.pages > 0) ++nonEmpty;
        }
        touched.clear();
        for (int m = 0; m < 40; ++m) Mutate(kDevices);
        if (round % 3 == 2) {
            // A statement of any kind behind the index's back (rare, as it rebuilds the index).
            store->ExecuteSql("update ap_info set ssid=ssid||'Q6' where ID % 7 = " +
                              std::to_string(Uniform(0, 6)));
        }
    }
    // The searches must have found something often, or the comparison proves little.
    EXPECT_GT(nonEmpty, compared / 3);
    EXPECT_LT(nonEmpty, compared);
}

}  // namespace
