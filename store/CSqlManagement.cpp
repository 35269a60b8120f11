#include "store/CSqlManagement.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>

#include "common/TextCodec.h"
#include "common/ValueTables.h"
#include "platform/WritableFolders.h"
#include "store/ApInfoColumns.h"
#include "store/CSearchIndex.h"
#include "store/CSqliteDatabase.h"

namespace {

constexpr int kWorkModeStation = 2;
constexpr int kExecuteAttempts = 3;

constexpr const char* kOpenFailedMessage = "Failed to open database, unable to get data.";

// The file dies with the run: nothing is worth a sync or an on-disk journal, and nobody else
// opens it.
constexpr const char* kScratchPragmas =
    "pragma synchronous=OFF;"
    "pragma journal_mode=MEMORY;"
    "pragma locking_mode=EXCLUSIVE;"
    "pragma temp_store=MEMORY;"
    "pragma cache_size=-16384;";

// The 14 columns the list search looks in: what the user sees of a device.
constexpr std::array<const char*, 14> kSearchColumns = {
    "ap_name",       "ip",          "mac",           "ssid",           "version",
    "work_mode_str", "channel",     "ap_type_str",   "tx_power",       "bridge_transparent_str",
    "tdmaEn_str",    "up_time_str", "ap_status_str", "secure_mode_str"};

// The same search answered by the in-memory index (ID = the row id).
constexpr const char* kIndexFilter = "search_match";

// The index's view of rows: id, online, then the search columns.
std::string IndexSelect() {
    std::string sql = "select ID,ap_status<>0";
    for (const char* c : kSearchColumns) {
        sql += ',';
        sql += c;
    }
    return sql + " from ap_info";
}

std::string SearchClause() {
    std::string clause = " where (";
    for (size_t i = 0; i < kSearchColumns.size(); ++i) {
        if (i) clause += " or ";
        clause += "ap_info.";
        clause += kSearchColumns[i];
        clause += " like ?1 escape '\\'";
    }
    clause += ')';
    return clause;
}

struct Configuration {
    std::mutex lock;
    std::string path;
    CSqlManagement::MessageSink sink;
    Translator translator;
};

Configuration& Config() {
    static Configuration config;
    return config;
}

Translator CurrentTranslator() {
    std::lock_guard guard(Config().lock);
    return Config().translator;
}

void ShowMessage(const std::string& key) {
    const std::string text = Translate(CurrentTranslator(), key);
    CSqlManagement::MessageSink sink;
    {
        std::lock_guard guard(Config().lock);
        sink = Config().sink;
    }
    if (sink) {
        sink(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

}  // namespace

// Prepared statements of the open connection. Page and sort statements are made on first use.
struct StoreStatements {
    static constexpr int kFilterNone = 0, kFilterLike = 1, kFilterIndex = 2;

    CSqliteStatement upsertAp;
    CSqliteStatement apRow;  // every written column of a device, by MAC
    CSqliteStatement apByMac;
    CSqliteStatement firstAp;
    CSqliteStatement addressOf;
    CSqliteStatement updateUptime;
    CSqliteStatement updateUptimeIp;
    CSqliteStatement setStatus;
    CSqliteStatement setStatusFrom;  // only when the row has the given status
    CSqliteStatement statusExact;
    CSqliteStatement status;
    CSqliteStatement ssidMac;
    CSqliteStatement link;
    CSqliteStatement stationOf;  // a station linked to a network
    CSqliteStatement apOf;       // the non-station device owning a network
    CSqliteStatement ipList;
    CSqliteStatement macList;
    CSqliteStatement linkList;  // every device with its link columns
    CSqliteStatement deleteAp;
    CSqliteStatement deleteOther;
    CSqliteStatement upsertOther;
    CSqliteStatement otherByMac;
    CSqliteStatement countAll;
    CSqliteStatement countSearch;
    CSqliteStatement indexRow;  // the index's view of one device, by MAC
    CSqliteStatement indexAll;
    CSqliteStatement idOf;
    // Key: sort key, ascending, filter (0 none, 1 LIKE, 2 index).
    std::map<std::tuple<int, bool, int>, CSqliteStatement> pages;
    std::map<std::pair<int, bool>, CSqliteStatement> otherLists;
    // Updates of the columns a report changed, by the set of those columns. Reports change few
    // and mostly the same columns, so few are made; past the cap the upsert writes every column.
    static constexpr size_t kMaxUpdates = 64;
    std::map<std::vector<bool>, CSqliteStatement> updates;

    bool Prepare(CSqliteDatabase& db) {
        const std::string& cols = store::ApReadColumns();
        upsertAp = db.Prepare(store::ApUpsertSql());
        apRow = db.Prepare("select " + store::ApRowColumns() + " from ap_info where mac=?1");
        apByMac = db.Prepare("select " + cols + " from ap_info where mac=?1");
        firstAp = db.Prepare("select " + cols + " from ap_info order by ID limit 1");
        // An address that stays (the rule) is not written: that spares its index an update.
        addressOf = db.Prepare("select ip,ip_num from ap_info where mac=?1");
        updateUptime = db.Prepare("update ap_info set up_time=?2,up_time_str=?3 where mac=?1");
        updateUptimeIp =
            db.Prepare("update ap_info set up_time=?2,up_time_str=?3,ip=?4,ip_num=?5 where mac=?1");
        setStatus = db.Prepare("update ap_info set ap_status=?2,ap_status_str=?3 where mac=?1");
        setStatusFrom = db.Prepare(
            "update ap_info set ap_status=?2,ap_status_str=?3 where mac=?1 and ap_status=?4");
        statusExact = db.Prepare("select 1 from ap_info where mac=?1 and ap_status=?2");
        status = db.Prepare("select ap_status from ap_info where mac=?1");
        ssidMac = db.Prepare("select ssid_mac from ap_info where mac=?1");
        link = db.Prepare("select work_mode,ssid_mac,bridge_mac from ap_info where mac=?1");
        stationOf = db.Prepare(
            "select mac from ap_info where work_mode=?1 and bridge_mac=?2 order by ID limit 1");
        apOf = db.Prepare(
            "select mac from ap_info where work_mode<>?1 and ssid_mac=?2 order by ID limit 1");
        ipList = db.Prepare("select ip from ap_info order by ID");
        macList = db.Prepare("select mac from ap_info order by ID");
        linkList = db.Prepare("select " + cols + "," + store::ApLinkColumns() +
                              " from ap_info order by ID");
        deleteAp = db.Prepare("delete from ap_info where mac=?1");
        deleteOther = db.Prepare("delete from ap_other_info");
        upsertOther = db.Prepare(
            "insert into ap_other_info(packet_count,packet_id,icount,mac,ssid,signal,channel,"
            "secure_mode,exchannel,bandwidth) values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10) "
            "on conflict(mac) do update set packet_count=excluded.packet_count,"
            "packet_id=excluded.packet_id,icount=excluded.icount,ssid=excluded.ssid,"
            "signal=excluded.signal,channel=excluded.channel,secure_mode=excluded.secure_mode,"
            "exchannel=excluded.exchannel,bandwidth=excluded.bandwidth");
        otherByMac = db.Prepare("select " + store::OtherReadColumns() +
                                " from ap_other_info where mac=?1 order by ID limit 1");
        const std::string count = "select count(*),total(ap_status<>0) from ap_info";
        countAll = db.Prepare(count);
        countSearch = db.Prepare(count + SearchClause());
        indexRow = db.Prepare(IndexSelect() + " where mac=?1");
        indexAll = db.Prepare(IndexSelect());
        idOf = db.Prepare("select ID from ap_info where mac=?1");
        for (const CSqliteStatement* s :
             {&upsertAp, &apRow, &apByMac, &firstAp, &addressOf, &updateUptime, &updateUptimeIp,
              &setStatus, &setStatusFrom, &statusExact, &status, &ssidMac, &link, &stationOf,
              &apOf, &ipList, &macList, &deleteAp, &deleteOther, &upsertOther, &otherByMac,
              &countAll, &countSearch, &indexRow, &indexAll, &idOf, &linkList}) {
            if (!s->IsValid()) return false;
        }
        return true;
    }

    CSqliteStatement* Page(CSqliteDatabase& db, int sortKey, bool ascending, int filter) {
        auto key = std::make_tuple(sortKey, ascending, filter);
        auto it = pages.find(key);
        if (it == pages.end()) {
            const char* dir = ascending ? " asc" : " desc";
            const std::string column = store::ApSortColumn(sortKey);
            // The MAC breaks ties so that consecutive pages never overlap or skip a device.
            std::string order = " order by ap_info." + column + dir;
            if (column != "mac") order += std::string(",ap_info.mac") + dir;
            const std::string where = filter == kFilterLike    ? SearchClause()
                                      : filter == kFilterIndex ? std::string(" where ") +
                                                                     kIndexFilter + "(ID)"
                                                               : std::string();
            // A sort key gets its index when a list is first sorted by it (a scan of the table,
            // once), not before: every index costs each new device's insert, and most keys are
            // never used in a run. Without its index (should making it fail) SQLite sorts the
            // rows instead: slower, the same rows.
            const std::string index = store::ApSortIndexSql(sortKey);
            if (!index.empty()) db.Execute(index);
            // With the index SQLite walks it in the list's order and defers reading a row from
            // the table until the row is past the offset, so the skipped rows cost an index step
            // each and only the page's rows are read whole.
            const std::string sql = "select " + store::ApReadColumns() + " from ap_info" + where +
                                    order + " limit ?2 offset ?3";
            CSqliteStatement stmt = db.Prepare(sql);
            if (!stmt.IsValid()) return nullptr;
            it = pages.emplace(key, std::move(stmt)).first;
        }
        return &it->second;
    }

    // The update of these columns; null past the cap or when it cannot be prepared.
    CSqliteStatement* Update(CSqliteDatabase& db, const std::vector<bool>& changed) {
        auto it = updates.find(changed);
        if (it == updates.end()) {
            if (updates.size() >= kMaxUpdates) return nullptr;
            CSqliteStatement stmt = db.Prepare(store::ApUpdateSql(changed));
            if (!stmt.IsValid()) return nullptr;
            it = updates.emplace(changed, std::move(stmt)).first;
        }
        return &it->second;
    }

    CSqliteStatement* OtherList(CSqliteDatabase& db, int sortKey, bool ascending) {
        auto key = std::make_pair(sortKey, ascending);
        auto it = otherLists.find(key);
        if (it == otherLists.end()) {
            const char* dir = ascending ? " asc" : " desc";
            const std::string sql = "select " + store::OtherReadColumns() +
                                    " from ap_other_info order by " +
                                    store::OtherSortColumn(sortKey) + dir + ",mac" + dir;
            CSqliteStatement stmt = db.Prepare(sql);
            if (!stmt.IsValid()) return nullptr;
            it = otherLists.emplace(key, std::move(stmt)).first;
        }
        return &it->second;
    }
};

// ---------------------------------------------------------------------------------------------
// Instance, construction and destruction

CSqlManagement* CSqlManagement::GetInstance() {
    static CSqlManagement instance([] {
        std::lock_guard guard(Config().lock);
        return Config().path.empty() ? DefaultDatabasePath() : Config().path;
    }());
    return &instance;
}

void CSqlManagement::SetDatabasePath(std::string path) {
    std::lock_guard guard(Config().lock);
    Config().path = std::move(path);
}

std::string CSqlManagement::DefaultDatabasePath() {
    return platform::WritableDataFolder() + "data.mdb";
}

void CSqlManagement::SetMessageSink(MessageSink sink) {
    std::lock_guard guard(Config().lock);
    Config().sink = std::move(sink);
}

void CSqlManagement::SetTranslator(Translator translator) {
    std::lock_guard guard(Config().lock);
    Config().translator = std::move(translator);
}

CSqlManagement::CSqlManagement(std::string path)
    : path_(std::move(path)),
      inMemory_(path_ == kInMemoryDatabase),
      translator_(CurrentTranslator()) {
    if (!Open()) ShowMessage(kOpenFailedMessage);
}

CSqlManagement::~CSqlManagement() {
    {
        std::lock_guard guard(lock_);
        st_.reset();  // statements go before their connection
        if (db_) db_->Close();
    }
    if (!inMemory_) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

bool CSqlManagement::Open() {
    std::lock_guard guard(lock_);
    db_ = std::make_unique<CSqliteDatabase>();
    if (inMemory_) {
        // An in-memory database lives only as long as its connection: build the schema on the
        // connection that stays open.
        if (!db_->Open(path_, true)) return false;
        for (const std::string& sql : store::SchemaStatements()) db_->Execute(sql);
    } else {
        std::error_code ec;
        std::filesystem::remove(path_, ec);  // a failure (no such file) is of no interest
        // A file that could not be removed is opened as it is.
        if (!std::filesystem::exists(path_, ec)) {
            // The schema holds the wireless keys: the file (and the journal SQLite gives the
            // file's mode) is made the user's alone before SQLite opens it.
            const int made = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  0600);
            if (made >= 0) close(made);
            CSqliteDatabase creator;
            if (creator.Open(path_, true)) {
                creator.Execute(kScratchPragmas);
                for (const std::string& sql : store::SchemaStatements()) {
                    for (int attempt = 0; attempt < kExecuteAttempts; ++attempt) {
                        if (creator.Execute(sql)) break;
                    }
                }
                creator.Close();
            }
        }
        if (!db_->Open(path_, false)) return false;
    }
    db_->Execute(kScratchPragmas);
    if (!index_) index_ = std::make_unique<CSearchIndex>();
    indexStale_ = true;  // a file that could not be removed may hold rows
    db_->DefineRowFilter(kIndexFilter, [index = index_.get()](int64_t id) {
        return index->IsMatch(id);
    });
    auto statements = std::make_unique<StoreStatements>();
    // A file that is no database of ours (or none at all) cannot prepare the statements.
    if (!statements->Prepare(*db_)) {
        statements.reset();
        db_->Close();
        return false;
    }
    st_ = std::move(statements);
    return true;
}

bool CSqlManagement::IsOpen() const {
    std::lock_guard guard(lock_);
    return st_ != nullptr;
}

template <class Fn>
bool CSqlManagement::ExecuteWithRetry(Fn&& attempt) {
    for (int i = 0; i < kExecuteAttempts; ++i) {
        std::lock_guard guard(lock_);
        if (st_ && attempt()) return true;
    }
    return false;
}

bool CSqlManagement::ExecuteSql(std::string_view sql) {
    return ExecuteWithRetry([&] {
        indexStale_ = true;  // any statement may change any row
        return db_->Execute(sql);
    });
}

void CSqlManagement::SetSearchMethod(SearchMethod method) {
    std::lock_guard guard(lock_);
    searchMethod_ = method;
}

namespace {

void PutIndexRow(CSearchIndex& index, const CSqliteStatement& s) {
    CSearchIndex::Texts texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = s.ColumnText(static_cast<int>(i + 2));
    index.Put(s.ColumnInt(0), s.ColumnInt(1) != 0, texts);
}

}  // namespace

void CSqlManagement::Reindex(std::string_view mac) {
    if (indexStale_) return;
    CSqliteStatement& s = st_->indexRow;
    CStatementScope scope(s);
    s.BindText(1, mac);
    if (s.Step()) {
        PutIndexRow(*index_, s);
    } else if (s.Failed()) {
        indexStale_ = true;
    }
}

bool CSqlManagement::RebuildIndexIfStale() {
    if (!indexStale_) return true;
    index_->Clear();
    CSqliteStatement& s = st_->indexAll;
    CStatementScope scope(s);
    while (s.Step()) PutIndexRow(*index_, s);
    indexStale_ = s.Failed();
    return !indexStale_;
}

// ---------------------------------------------------------------------------------------------
// Writes

bool CSqlManagement::UpdateApInfo(const ap_info_stu& info) {
    // Texts first, outside the lock: every report marks the device online.
    const std::vector<store::RowValue> row = store::MakeApRow(info, kStatusOnline, translator_);
    std::lock_guard guard(lock_);
    if (!st_) return false;
    // A stored device is written only where the report differs from its row: every column
    // written costs its indexes (one per sort key) an update, changed or not.
    std::vector<bool> changed;
    {
        CSqliteStatement& s = st_->apRow;
        CStatementScope scope(s);
        s.BindText(1, row.front().s);
        if (s.Step()) changed = store::ChangedColumns(s, row);
    }
    if (!changed.empty() && std::find(changed.begin(), changed.end(), true) == changed.end()) {
        return true;  // the row already holds the report
    }
    CSqliteStatement* update = changed.empty() ? nullptr : st_->Update(*db_, changed);
    bool written = false;
    if (update) {
        CStatementScope scope(*update);
        store::BindChanged(*update, row, changed);
        written = update->Run();
    } else {
        // A new device (or a rare set of changes): every column.
        CSqliteStatement& s = st_->upsertAp;
        CStatementScope scope(s);
        store::BindRow(s, row);
        written = s.Run();
    }
    if (written) Reindex(row.front().s);
    return written;
}

bool CSqlManagement::UpdateOtherApInfo(const site_survey_answer& answer) {
    return UpdateOtherApInfo(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&answer), sizeof(answer)));
}

bool CSqlManagement::UpdateOtherApInfo(std::span<const uint8_t> bytes) {
    constexpr size_t kHead = offsetof(site_survey_answer, entries);
    if (bytes.size() < kHead) {
        std::lock_guard guard(lock_);
        return st_ != nullptr;
    }
    const uint8_t packetCount = bytes[0];
    const uint8_t packetId = bytes[1];
    const uint8_t icount = bytes[2];
    // Only whole entries that are present, and never more than a packet holds.
    const size_t present = (bytes.size() - kHead) / sizeof(config_otherwl_basic);
    const size_t n = std::min({static_cast<size_t>(icount), present, kMaxSurveyEntries});

    struct Entry {
        std::string mac, ssid;
        config_otherwl_basic raw;
    };
    std::vector<Entry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        Entry& e = entries[i];
        std::memcpy(&e.raw, bytes.data() + kHead + i * sizeof(config_otherwl_basic),
                    sizeof(config_otherwl_basic));
        e.mac = MacBytesToText(e.raw.mac);
        e.ssid = store::FieldText(e.raw.ssid, sizeof(e.raw.ssid), e.raw.ssid_len);
    }

    std::lock_guard guard(lock_);
    if (!st_) return false;
    CSqliteStatement& s = st_->upsertOther;
    for (const Entry& e : entries) {
        CStatementScope scope(s);
        s.BindInt(1, packetCount);
        s.BindInt(2, packetId);
        s.BindInt(3, icount);
        s.BindText(4, e.mac);
        s.BindText(5, e.ssid);
        s.BindInt(6, e.raw.signal);
        s.BindInt(7, e.raw.channel);
        s.BindInt(8, e.raw.secure_mode);
        s.BindInt(9, e.raw.exchannel);
        s.BindInt(10, e.raw.bandwidth);
        s.Run();  // an entry that cannot be written is skipped
    }
    return true;
}

bool CSqlManagement::DeleteApInfo(std::string_view mac) {
    return ExecuteWithRetry([&] {
        int64_t id = -1;
        {
            CSqliteStatement& s = st_->idOf;
            CStatementScope scope(s);
            s.BindText(1, mac);
            if (s.Step()) id = s.ColumnInt(0);
        }
        CSqliteStatement& s = st_->deleteAp;
        CStatementScope scope(s);
        s.BindText(1, mac);
        if (!s.Run()) return false;
        if (id >= 0) index_->Remove(id);
        return true;
    });
}

bool CSqlManagement::DeleteOtherApInfo() {
    return ExecuteWithRetry([&] {
        CSqliteStatement& s = st_->deleteOther;
        CStatementScope scope(s);
        return s.Run();
    });
}

bool CSqlManagement::UpdateApUptime(std::string_view mac, std::string_view ip, uint32_t up_time) {
    const std::string upTimeText = GetUpTimeText(up_time);
    const double ipNumber = static_cast<double>(IpTextToNumber(ip));
    std::lock_guard guard(lock_);
    if (!st_) return false;
    bool sameAddress = false;
    {
        CSqliteStatement& s = st_->addressOf;
        CStatementScope scope(s);
        s.BindText(1, mac);
        if (!s.Step()) return false;  // not stored (or unreadable)
        sameAddress = s.ColumnType(0) == CSqliteStatement::Type::Text && s.ColumnText(0) == ip &&
                      s.ColumnType(1) == CSqliteStatement::Type::Real &&
                      s.ColumnDouble(1) == ipNumber;
    }
    CSqliteStatement& s = sameAddress ? st_->updateUptime : st_->updateUptimeIp;
    CStatementScope scope(s);
    s.BindText(1, mac);
    s.BindInt(2, up_time);
    s.BindText(3, upTimeText);
    if (!sameAddress) {
        s.BindText(4, ip);
        s.BindDouble(5, ipNumber);
    }
    if (!s.Run() || db_->Changes() == 0) return false;
    s.Reset();  // before the index reads the row
    Reindex(mac);
    return true;
}

bool CSqlManagement::SetApStatus(std::string_view mac, int status) {
    const std::string text = GetStatusText(status, translator_);
    std::lock_guard guard(lock_);
    if (!st_) return false;
    CSqliteStatement& s = st_->setStatus;
    CStatementScope scope(s);
    s.BindText(1, mac);
    s.BindInt(2, status);
    s.BindText(3, text);
    if (!s.Run() || db_->Changes() == 0) return false;
    s.Reset();
    Reindex(mac);
    return true;
}

bool CSqlManagement::ChangeStatusFrom(std::string_view mac, int from, int to) {
    const std::string text = GetStatusText(to, translator_);
    std::lock_guard guard(lock_);
    if (!st_) return false;
    CSqliteStatement& s = st_->setStatusFrom;
    CStatementScope scope(s);
    s.BindText(1, mac);
    s.BindInt(2, to);
    s.BindText(3, text);
    s.BindInt(4, from);
    if (!s.Run() || db_->Changes() == 0) return false;
    s.Reset();
    Reindex(mac);
    return true;
}

bool CSqlManagement::SetApUpgrading(std::string_view mac) {
    return ChangeStatusFrom(mac, kStatusUpgradeWait, kStatusUpgrading);
}

bool CSqlManagement::ResetApUpgradeFailed(std::string_view mac) {
    return ChangeStatusFrom(mac, kStatusUpgradeFail, kStatusOnline);
}

bool CSqlManagement::IsApUpgradeWaiting(std::string_view mac) {
    std::lock_guard guard(lock_);
    if (!st_) return false;
    CSqliteStatement& s = st_->statusExact;
    CStatementScope scope(s);
    s.BindText(1, mac);
    s.BindInt(2, kStatusUpgradeWait);
    return s.Step();
}

int CSqlManagement::GetApStatus(std::string_view mac) {
    std::lock_guard guard(lock_);
    if (!st_) return 0;
    CSqliteStatement& s = st_->status;
    CStatementScope scope(s);
    s.BindText(1, mac);
    return s.Step() ? static_cast<int>(s.ColumnInt(0)) : 0;
}

bool CSqlManagement::HasBridgedStation(std::string_view mac) {
    std::lock_guard guard(lock_);
    if (!st_) return false;
    std::string ssidMac;
    {
        CSqliteStatement& s = st_->ssidMac;
        CStatementScope scope(s);
        s.BindText(1, mac);
        if (!s.Step()) return false;
        ssidMac = Trim(s.ColumnText(0));
    }
    CSqliteStatement& s = st_->stationOf;
    CStatementScope scope(s);
    s.BindInt(1, kWorkModeStation);
    s.BindText(2, ssidMac);
    return s.Step();
}

bool CSqlManagement::GetBridgePeerMac(std::string_view mac, std::string& peerMac) {
    std::lock_guard guard(lock_);
    if (!st_) return false;
    int64_t workMode = 0;
    std::string ssidMac, bridgeMac;
    {
        CSqliteStatement& s = st_->link;
        CStatementScope scope(s);
        s.BindText(1, mac);
        if (!s.Step()) return false;
        workMode = s.ColumnInt(0);
        ssidMac = Trim(s.ColumnText(1));
        bridgeMac = Trim(s.ColumnText(2));
    }
    // A station looks for the access point owning the network it is linked to; anything else
    // looks for a station linked to its own network.
    const bool station = workMode == kWorkModeStation;
    CSqliteStatement& s = station ? st_->apOf : st_->stationOf;
    CStatementScope scope(s);
    s.BindInt(1, kWorkModeStation);
    s.BindText(2, station ? bridgeMac : ssidMac);
    if (!s.Step()) return false;
    peerMac = Trim(s.ColumnText(0));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool CSqlManagement::QueryApList(int sortKey, std::vector<ap_info_stu>& list, int& pageCount,
                                 int& onlineCount, int perPage, int page, bool ascending,
                                 std::string_view search) {
    if (!store::ApSortColumn(sortKey) || perPage < 1) return false;
    const bool searching = !search.empty();
    const std::string pattern = searching ? store::LikeSubstringPattern(search) : std::string();

    std::lock_guard guard(lock_);
    if (!st_) return false;

    // The index answers the counts (and the search) unless it cannot match this text exactly.
    const bool indexed = searchMethod_ == SearchMethod::Index &&
                         (!searching || CSearchIndex::Answerable(search)) &&
                         RebuildIndexIfStale();
    int filter = StoreStatements::kFilterNone;
    if (searching) filter = indexed ? StoreStatements::kFilterIndex : StoreStatements::kFilterLike;
    int64_t total = 0, online = 0;
    if (indexed) {
        const CSearchIndex::Counts counts = searching ? index_->Match(search) : index_->All();
        total = counts.total;
        online = counts.online;
    } else {
        CSqliteStatement& s = searching ? st_->countSearch : st_->countAll;
        CStatementScope scope(s);
        if (searching) s.BindText(1, pattern);
        if (!s.Step()) return false;
        total = s.ColumnInt(0);
        online = static_cast<int64_t>(s.ColumnDouble(1));
    }

    // Rows (page - 1) * perPage up to page * perPage - 1; none before page 1.
    const int64_t offset = (static_cast<int64_t>(page) - 1) * perPage;
    if (page >= 1 && offset < total) {
        CSqliteStatement* s = st_->Page(*db_, sortKey, ascending, filter);
        if (!s) return false;
        CStatementScope scope(*s);
        if (filter == StoreStatements::kFilterLike) s->BindText(1, pattern);
        s->BindInt(2, perPage);
        s->BindInt(3, offset);
        const size_t before = list.size();
        list.reserve(before + static_cast<size_t>(std::min<int64_t>(perPage, total - offset)));
        while (s->Step()) {
            ap_info_stu& info = list.emplace_back();
            std::memset(&info, 0, sizeof(info));
            store::ReadApRow(*s, info);
        }
        if (s->Failed()) {
            list.resize(before);
            return false;
        }
    }
    pageCount = static_cast<int>((total + perPage - 1) / perPage);
    onlineCount = static_cast<int>(online);
    return true;
}

void CSqlManagement::GetApInfo(std::string_view mac, ap_info_stu& info) {
    std::memset(&info, 0, sizeof(info));
    std::lock_guard guard(lock_);
    if (!st_) return;
    CSqliteStatement& s = mac.empty() ? st_->firstAp : st_->apByMac;
    CStatementScope scope(s);
    if (!mac.empty()) s.BindText(1, mac);
    if (s.Step()) store::ReadApRow(s, info);
}

namespace {

// Appends the trimmed text of the first column of every row; the list is left alone on an error.
bool ReadTextColumn(CSqliteStatement& s, std::vector<std::string>& list) {
    CStatementScope scope(s);
    std::vector<std::string> rows;
    while (s.Step()) rows.emplace_back(Trim(s.ColumnText(0)));
    if (s.Failed()) return false;
    list.insert(list.end(), std::make_move_iterator(rows.begin()),
                std::make_move_iterator(rows.end()));
    return true;
}

}  // namespace

bool CSqlManagement::GetApLinkList(std::vector<ap_info_stu>& list) {
    std::lock_guard guard(lock_);
    if (!st_) return false;
    CSqliteStatement& s = st_->linkList;
    CStatementScope scope(s);
    std::vector<ap_info_stu> rows;
    const int first = store::ApReadColumnCount();
    while (s.Step()) {
        ap_info_stu& info = rows.emplace_back();
        std::memset(&info, 0, sizeof(info));
        store::ReadApRow(s, info);
        store::ReadApLinkColumns(s, first, info);
    }
    if (s.Failed()) return false;
    list.insert(list.end(), rows.begin(), rows.end());
    return true;
}

bool CSqlManagement::GetApIpList(std::vector<std::string>& list) {
    std::lock_guard guard(lock_);
    return st_ && ReadTextColumn(st_->ipList, list);
}

bool CSqlManagement::GetApMacList(std::vector<std::string>& list) {
    std::lock_guard guard(lock_);
    return st_ && ReadTextColumn(st_->macList, list);
}

bool CSqlManagement::GetOtherApList(int sortKey, bool ascending,
                                    std::vector<config_otherwl_basic>& list) {
    if (!store::OtherSortColumn(sortKey)) return false;
    std::lock_guard guard(lock_);
    if (!st_) return false;
    CSqliteStatement* s = st_->OtherList(*db_, sortKey, ascending);
    if (!s) return false;
    CStatementScope scope(*s);
    std::vector<config_otherwl_basic> rows;
    while (s->Step()) {
        config_otherwl_basic& entry = rows.emplace_back();
        std::memset(&entry, 0, sizeof(entry));
        store::ReadOtherRow(*s, entry);
    }
    if (s->Failed()) return false;
    list.insert(list.end(), rows.begin(), rows.end());
    return true;
}

void CSqlManagement::GetOtherApInfo(std::string_view mac, config_otherwl_basic& entry) {
    std::memset(&entry, 0, sizeof(entry));
    std::lock_guard guard(lock_);
    if (!st_) return;
    CSqliteStatement& s = st_->otherByMac;
    CStatementScope scope(s);
    s.BindText(1, mac);
    if (s.Step()) store::ReadOtherRow(s, entry);
}
