// Pages of the device list against a plain reference: every device read one by one, sorted here
// by the key's value as SQLite compares it (numbers, or text with ASCII case folded), ties by
// MAC, then sliced. Random devices with many ties, every sort key, both directions, several page
// sizes and pages, a few searches, and again after writes of every kind (the sort indexes must
// follow them).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "StoreTestUtil.h"

using namespace storetest;

namespace {

using SortValue = std::variant<int64_t, std::string>;

std::string Folded(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string Text(const char* field, uint8_t len) { return Folded(std::string_view(field, len)); }

// The value a sort key orders by, from a record as the store gives it back.
SortValue KeyValue(const ap_info_stu& r, int key) {
    switch (key) {
        case 0:
            return Folded(r.mac);
        case 1:
            return int64_t{IpTextToNumber(IpBytesToText(r.ip))};
        case 2:
            return Text(r.ap_name, r.ap_name_len);
        case 3:
            return int64_t{r.ap_type};
        case 4:
            return int64_t{r.work_mode};
        case 5:
            return Text(r.ssid, r.ssid_len);
        case 6:
            return int64_t{r.channel};
        case 7:
            return int64_t{r.secure_mode};
        case 8:
            return int64_t{r.tx_power};
        case 9:
            return Text(r.version, r.version_len);
        case 10:
            return int64_t{r.bridge_transparent};
        case 11:
            return int64_t{r.tdmaEn};
        case 12:
            return int64_t{r.up_time};
        default:
            return int64_t{r.ap_status};
    }
}

// Text compares as unsigned bytes, as SQLite's NOCASE does after folding.
bool Less(const SortValue& a, const SortValue& b) {
    if (a.index() != b.index()) return a.index() < b.index();
    if (const auto* s = std::get_if<std::string>(&a)) {
        const std::string& t = std::get<std::string>(b);
        return std::lexicographical_compare(
            s->begin(), s->end(), t.begin(), t.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    }
    return std::get<int64_t>(a) < std::get<int64_t>(b);
}

class StorePaging : public ::testing::Test {
  protected:
    std::mt19937 rng{28};
    std::unique_ptr<CSqlManagement> store = MemoryStore();

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Few distinct values per column, so that ties (and their order by MAC) are the rule; names
    // that differ only in case tie too.
    ap_info_stu RandomDevice(int n) {
        static const std::array<const char*, 8> names = {"alpha",  "Alpha", "ALPHA", "beta",
                                                         "mast 6", "Zed",   "zed",   "\xc3\xa4rm"};
        const std::string ip =
            "10.0." + std::to_string(Uniform(0, 2) * 100) + "." + std::to_string(Uniform(1, 9));
        ap_info_stu r = MakeRecord(MacText(n), ip, names[Uniform(0, names.size() - 1)]);
        r.ap_type = static_cast<uint16_t>(Uniform(0, 1) ? Uniform(1, 3) : 257);
        r.work_mode = static_cast<uint8_t>(Uniform(1, 3));
        r.channel = static_cast<uint8_t>(Uniform(0, 3) * 40);
        r.secure_mode = static_cast<uint8_t>(Uniform(0, 2));
        r.tx_power = static_cast<uint8_t>(Uniform(20, 22));
        r.bridge_transparent = static_cast<uint8_t>(Uniform(0, 1));
        r.tdmaEn = static_cast<uint8_t>(Uniform(0, 1));
        r.up_time = static_cast<uint32_t>(Uniform(0, 3) * 3600);
        SetText(r.ssid, r.ssid_len, names[Uniform(0, names.size() - 1)]);
        SetText(r.version, r.version_len, Uniform(0, 1) ? "v1.2" : "V1.10");
        return r;
    }

    // Every stored device, each read by itself.
    std::vector<ap_info_stu> ReadEveryDevice() {
        std::vector<std::string> macs;
        EXPECT_TRUE(store->GetApMacList(macs));
        std::vector<ap_info_stu> all;
        for (const std::string& mac : macs) {
            ap_info_stu r{};
            store->GetApInfo(mac, r);
            all.push_back(r);
        }
        return all;
    }

    // Checks every key, direction, page size and page of the searches against the reference.
    void CompareEveryPage(const std::vector<std::string>& searches) {
        const std::vector<ap_info_stu> all = ReadEveryDevice();
        std::map<std::string, const ap_info_stu*> byMac;
        for (const ap_info_stu& r : all) byMac[r.mac] = &r;
        for (const std::string& search : searches) {
            // Which devices the search keeps is the other tests' business; here, how they page.
            std::vector<ap_info_stu> found;
            int pages = 0, online = 0;
            ASSERT_TRUE(store->QueryApList(0, found, pages, online, 100000, 1, true, search));
            for (int key = 0; key <= 13; ++key) {
                std::vector<const ap_info_stu*> sorted;
                for (const ap_info_stu& f : found) sorted.push_back(byMac.at(f.mac));
                std::stable_sort(sorted.begin(), sorted.end(), [&](auto* a, auto* b) {
                    const SortValue va = KeyValue(*a, key), vb = KeyValue(*b, key);
                    if (Less(va, vb) || Less(vb, va)) return Less(va, vb);
                    return Folded(a->mac) < Folded(b->mac);
                });
                const int expectOnline = static_cast<int>(std::count_if(
                    sorted.begin(), sorted.end(), [](auto* r) { return r->ap_status != 0; }));
                for (const bool ascending : {true, false}) {
                    std::vector<const ap_info_stu*> order = sorted;
                    if (!ascending) std::reverse(order.begin(), order.end());
                    for (const int perPage : {1, 7, 100}) {
                        const int pageCount =
                            static_cast<int>((order.size() + perPage - 1) / perPage);
                        for (const int page :
                             {0, 1, 2, pageCount / 2 + 1, pageCount, pageCount + 1}) {
                            SCOPED_TRACE("search '" + search + "' key " + std::to_string(key) +
                                         (ascending ? " asc" : " desc") + " perPage " +
                                         std::to_string(perPage) + " page " + std::to_string(page));
                            std::vector<ap_info_stu> got;
                            int gotPages = -1, gotOnline = -1;
                            ASSERT_TRUE(store->QueryApList(key, got, gotPages, gotOnline, perPage,
                                                           page, ascending, search));
                            EXPECT_EQ(gotPages, pageCount);
                            EXPECT_EQ(gotOnline, expectOnline);
                            std::vector<std::string> want;
                            const size_t first =
                                page >= 1 ? size_t(page - 1) * perPage : order.size();
                            for (size_t i = first; i < first + perPage && i < order.size(); ++i) {
                                want.push_back(order[i]->mac);
                            }
                            ASSERT_EQ(Macs(got), want);
                            // Whole records, byte for byte as a device read by itself.
                            for (const ap_info_stu& g : got) {
                                ASSERT_EQ(std::memcmp(&g, byMac.at(g.mac), sizeof g), 0) << g.mac;
                            }
                        }
                    }
                }
            }
        }
    }
};

TEST_F(StorePaging, PagesAreTheSortedListSlicedForEveryKeyAndSearch) {
    constexpr int kDevices = 120;
    for (int n = 1; n <= kDevices; ++n) ASSERT_TRUE(store->UpdateApInfo(RandomDevice(n)));
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(store->SetApStatus(MacText(Uniform(1, kDevices)), Uniform(0, 9)));
    const std::vector<std::string> searches = {"", "alpha", "6", "zED", "no such device"};
    CompareEveryPage(searches);

    // Writes after the lists were sorted by every key: reports that change some columns,
    // heartbeats, status changes, deletions and new devices.
    for (int i = 0; i < 60; ++i) {
        const int n = Uniform(1, kDevices + 20);
        switch (Uniform(0, 4)) {
            case 0: {
                ap_info_stu r = RandomDevice(n);
                store->UpdateApInfo(r);
                break;
            }
            case 1:
                store->UpdateApUptime(MacText(n), "10.0." + std::to_string(Uniform(0, 2)) + ".1",
                                      static_cast<uint32_t>(Uniform(0, 3) * 3600));
                break;
            case 2:
                store->SetApStatus(MacText(n), Uniform(0, 9));
                break;
            case 3:
                store->DeleteApInfo(MacText(n));
                break;
            default:
                store->UpdateApInfo(RandomDevice(kDevices + 20 + i));
                break;
        }
    }
    CompareEveryPage(searches);
}

}  // namespace
