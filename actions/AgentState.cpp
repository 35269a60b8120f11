/*
 * Keeps an in-memory map of every device ever reported, keyed by MAC text, and mirrors it into one
 * SQLite table. Open prepares the file, creates or widens the table and loads every row as down.
 * Observe turns each look's online records into AgentDevice values and marks appearances, returns,
 * reboots and departures. It then recomputes station links through ObserveLinks and hands the
 * changed rows to Save, which writes them in one transaction. Forget drops long-silent devices
 * from both the map and the file; lock_ guards the map, saved_seen_ and links_key_.
 */
#include "actions/AgentState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "actions/LinkMap.h"
#include "common/ValueTables.h"
#include "platform/Log.h"
#include "platform/WritableFolders.h"
#include "store/CSqliteDatabase.h"

namespace {

// last_seen of a device that stays online is written at most this often: enough for a
// forget-after counted in days, and 1,000 devices cost no write storm.
constexpr int64_t kSeenWriteEverySeconds = 300;

// Reads a fixed-width char field that need not be NUL-terminated: it stops at the smaller of the
// width and the reported length, and earlier at the first NUL. With width 32, length 40 and bytes
// "ap1\0…" the result is "ap1"; a length of 0 gives an empty string.
std::string Field(const char* text, std::size_t width, std::size_t length) {
    const std::size_t n = std::min(width, length);
    return std::string(text, std::find(text, text + n, '\0'));
}

// Compares only what a device reports about itself. Uptime, reboots, last_seen, up, link_ap and
// linked are left out, so an uptime that merely grows is not a new report.
bool SameReport(const AgentDevice& a, const AgentDevice& b) {
    return a.ip == b.ip && a.name == b.name && a.model == b.model && a.version == b.version &&
           a.mode == b.mode && a.ssid == b.ssid && a.channel == b.channel &&
           a.tx_power == b.tx_power && a.network == b.network && a.work_mode == b.work_mode;
}

// mac is the primary key, so Save's INSERT OR REPLACE keeps one row per device. The last three
// columns are also listed in kLaterColumns, so AddLaterColumns can bring a file made without them
// up to this shape.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS device ("
    " mac TEXT PRIMARY KEY, ip TEXT, name TEXT, model TEXT, version TEXT, mode TEXT,"
    " ssid TEXT, channel TEXT, tx_power INTEGER, uptime INTEGER, reboots INTEGER,"
    " last_seen INTEGER, network TEXT, work_mode INTEGER, link_ap TEXT)";

// Columns added after the first files were written, with their types.
constexpr std::pair<const char*, const char*> kLaterColumns[] = {
    {"network", "TEXT"}, {"work_mode", "INTEGER"}, {"link_ap", "TEXT"}};

// Adds the later columns a file of an earlier version lacks.
bool AddLaterColumns(CSqliteDatabase& db) {
    std::vector<std::string> have;
    CSqliteStatement q = db.Prepare("PRAGMA table_info(device)");
    while (q.Step()) have.emplace_back(q.ColumnText(1));
    // If the column list cannot be read, Open fails rather than guessing which columns exist.
    if (q.Failed()) return false;
    q = CSqliteStatement();
    for (const auto& [name, type] : kLaterColumns) {
        if (std::find(have.begin(), have.end(), name) != have.end()) continue;
        // The first failed ALTER returns false at once. Columns added before it stay, and the next
        // Open adds only those still missing.
        if (!db.Execute(std::string("ALTER TABLE device ADD COLUMN ") + name + " " + type))
            return false;
    }
    return true;
}

// A record the link map can place as the owner of its network: a device known but silent has
// no link fields of its own.
ap_info_stu SilentRecord(const AgentDevice& d) {
    // Zero-initialised, so every link field a silent device has no value for, bridge_mac among
    // them, stays zero.
    ap_info_stu r{};
    // snprintf cuts the MAC text to the field width and NUL-terminates it.
    std::snprintf(r.mac, sizeof r.mac, "%s", d.mac.c_str());
    const IpBytes ip = IpTextToBytes(d.ip);
    std::memcpy(r.ip, ip.data(), ip.size());
    // A network text that does not parse as a MAC leaves ssid_mac all zero.
    if (const auto network = ParseMacText(d.network))
        std::memcpy(r.ssid_mac, network->data(), network->size());
    r.work_mode = static_cast<uint8_t>(d.work_mode);
    r.ap_status = kStatusOffline;
    return r;
}

}  // namespace

CAgentState::CAgentState() = default;
CAgentState::~CAgentState() = default;

// Converts the record's raw bytes into display texts; type, work mode and channel codes go through
// the value tables. work_mode is also kept as a number for the link map. The mac field has no
// length byte, so its width serves as both bounds.
AgentDevice CAgentState::FromRecord(const ap_info_stu& r) {
    AgentDevice d;
    d.mac = Field(r.mac, sizeof r.mac, sizeof r.mac);
    d.ip = IpBytesToText(std::span<const uint8_t, 4>(r.ip));
    d.name = Field(r.ap_name, sizeof r.ap_name, r.ap_name_len);
    d.model = GetApTypeText(r.ap_type);
    d.version = Field(r.version, sizeof r.version, r.version_len);
    d.mode = GetWorkModeText(r.work_mode);
    d.ssid = Field(r.ssid, sizeof r.ssid, r.ssid_len);
    d.channel = GetChannelText(r.channel);
    d.tx_power = r.tx_power;
    d.uptime = r.up_time;
    d.network = MacBytesToText(std::span<const uint8_t, 6>(r.ssid_mac));
    d.work_mode = r.work_mode;
    return d;
}

bool CAgentState::Open(const std::string& path, std::string& why) {
    // Made private before SQLite opens it: its journal takes the same rights.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A path that cannot be opened or created fails before SQLite ever sees it.
    if (fd < 0) {
        why = "cannot open " + path;
        return false;
    }
    struct stat st {};
    // The file must be a regular file owned by the effective user; O_NOFOLLOW already refuses a
    // symbolic link as the last path part. A file that passes loses any group or other bits, so
    // 0644 becomes 0600.
    const bool mine = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    if (mine && (st.st_mode & 077) != 0) fchmod(fd, 0600);
    ::close(fd);
    if (!mine) {
        why = path + " is not a file of this user";
        return false;
    }
    // The new connection is built aside and replaces db_ only after the whole file has loaded. A
    // failed Open therefore leaves the earlier devices, keys and connection as they were.
    auto db = std::make_unique<CSqliteDatabase>();
    if (!db->Open(path, true) || !db->Execute(kSchema) || !AddLaterColumns(*db)) {
        why = db->LastError();
        return false;
    }
    std::map<std::string, AgentDevice> loaded;
    CSqliteStatement q = db->Prepare(
        "SELECT mac, ip, name, model, version, mode, ssid, channel, tx_power, uptime, reboots,"
        " last_seen, network, work_mode, link_ap FROM device");
    while (q.Step()) {
        AgentDevice d;
        d.mac = q.ColumnText(0);
        d.ip = q.ColumnText(1);
        d.name = q.ColumnText(2);
        d.model = q.ColumnText(3);
        d.version = q.ColumnText(4);
        d.mode = q.ColumnText(5);
        d.ssid = q.ColumnText(6);
        d.channel = q.ColumnText(7);
        d.tx_power = static_cast<int>(q.ColumnInt(8));
        d.uptime = static_cast<uint32_t>(q.ColumnInt(9));
        d.reboots = static_cast<uint64_t>(q.ColumnInt(10));
        d.last_seen = q.ColumnInt(11);
        d.network = q.ColumnText(12);
        d.work_mode = static_cast<int>(q.ColumnInt(13));
        d.link_ap = q.ColumnText(14);
        // Rows with an empty MAC are skipped. Every loaded device keeps up at its default of
        // false.
        if (!d.mac.empty()) loaded[d.mac] = std::move(d);
    }
    if (q.Failed()) {
        why = db->LastError();
        return false;
    }
    q = CSqliteStatement();  // finalised before the connection may close
    // With every up flag false, the first Observe reports each loaded device it finds as
    // came_back. A loaded device that stays absent goes down without a went_offline entry.
    std::lock_guard<std::mutex> lock(lock_);
    saved_seen_.clear();
    // saved_seen_ starts equal to the file, so the 300-second rewrite rule counts from the values
    // already stored.
    for (const auto& [mac, d] : loaded) saved_seen_[mac] = d.last_seen;
    devices_ = std::move(loaded);
    // Clearing links_key_ forces the next Observe to rebuild the link map against the loaded
    // devices.
    links_key_.clear();
    db_ = std::move(db);
    return true;
}

OnlineChanges CAgentState::Observe(const std::vector<ap_info_stu>& online, int64_t now) {
    OnlineChanges changes;
    // Pointers into devices_ stay valid through this call: std::map does not move elements on
    // insertion, and nothing is erased here.
    std::vector<const AgentDevice*> changed;
    std::lock_guard<std::mutex> lock(lock_);
    std::map<std::string, bool> seen;
    for (const ap_info_stu& r : online) {
        AgentDevice fresh = FromRecord(r);
        if (fresh.mac.empty()) continue;
        seen[fresh.mac] = true;
        // try_emplace inserts a copy of the fresh report only for a new MAC; for a known one it
        // returns the stored device to compare against.
        auto [it, added] = devices_.try_emplace(fresh.mac, fresh);
        AgentDevice& d = it->second;
        bool dirty = added;
        if (added) {
            changes.appeared.push_back(fresh);
        } else {
            // A lower uptime counts as a reboot: stored 86400 and reported 120 adds one to
            // reboots. This runs before the stored uptime is overwritten below.
            if (fresh.uptime < d.uptime) {
                ++d.reboots;
                dirty = true;
                WRITE_LOG_INFO("agent: %s rebooted (uptime %u after %u)", d.mac.c_str(),
                               fresh.uptime, d.uptime);
            }
            // On a changed report the stored device takes the fresh fields but keeps what
            // FromRecord cannot supply: the reboot count and the link state. up and last_seen are
            // set just after.
            if (!SameReport(d, fresh)) {
                AgentDevice kept = std::move(d);
                d = fresh;
                d.reboots = kept.reboots;
                d.link_ap = std::move(kept.link_ap);
                d.linked = kept.linked;
                dirty = true;
            }
            // Uptime is copied even when the rest of the report is unchanged, but on its own it
            // does not make the row dirty.
            d.uptime = fresh.uptime;
            // A known device that was down comes back here, including each device loaded by Open
            // on its first look.
            if (!d.up) {
                changes.came_back.push_back(d);
                dirty = true;
            }
        }
        d.up = true;
        d.last_seen = now;
        // saved_seen_[mac] gives 0 for a device never written, so it is queued. Otherwise an
        // unchanged online device is rewritten only once now is 300 or more seconds past the value
        // last saved.
        if (dirty || now - saved_seen_[d.mac] >= kSeenWriteEverySeconds) changed.push_back(&d);
    }
    // A device that was up but is missing from this look goes down. A device already down is not
    // reported again.
    for (auto& [mac, d] : devices_) {
        if (d.up && !seen.count(mac)) {
            d.up = false;
            changes.went_offline.push_back(d);
            changed.push_back(&d);
        }
    }
    // Links are worked out only after the up flags are final, because the silent records are built
    // from the devices now down.
    ObserveLinks(online, changed);
    for (const auto& d : changes.went_offline)
        WRITE_LOG_INFO("agent: %s (%s) went offline", d.mac.c_str(), d.ip.c_str());
    for (const auto& d : changes.came_back)
        WRITE_LOG_INFO("agent: %s (%s) came back", d.mac.c_str(), d.ip.c_str());
    // Save runs under the lock as well, since it updates saved_seen_.
    Save(changed);
    return changes;
}

void CAgentState::ObserveLinks(const std::vector<ap_info_stu>& online,
                               std::vector<const AgentDevice*>& changed) {
    // No link reported and none remembered (the window's listing has no link fields): nothing
    // to work out.
    const auto reports_link = [](const ap_info_stu& r) {
        // A record reports a link when any byte of its bridge_mac is non-zero.
        return std::any_of(std::begin(r.bridge_mac), std::end(r.bridge_mac),
                           [](uint8_t b) { return b != 0; });
    };
    if (std::none_of(online.begin(), online.end(), reports_link) &&
        std::none_of(devices_.begin(), devices_.end(),
                     [](const auto& entry) { return !entry.second.link_ap.empty(); }))
        return;
    // The map depends on these fields of the devices online (the silent ones follow from
    // them); most looks find them as before, and building the map is the dearest part of a
    // look.
    std::string key;
    // The key holds the raw bytes of five fields of each online record, in list order, so the same
    // devices listed in another order also trigger a rebuild.
    key.reserve(online.size() * (sizeof(ap_info_stu::mac) + 17));
    const auto bytes = [&key](const auto& field) {
        key.append(reinterpret_cast<const char*>(&field), sizeof field);
    };
    for (const ap_info_stu& r : online) {
        bytes(r.mac);
        bytes(r.ip);
        bytes(r.work_mode);
        bytes(r.ssid_mac);
        bytes(r.bridge_mac);
    }
    // With the same key as the last build, the links cannot have changed, so nothing is rebuilt or
    // queued. Forget clears the key when a device goes.
    if (key == links_key_) return;
    links_key_ = std::move(key);

    // Down devices go ahead of the online records, so the map can still name a silent device as
    // the owner of its network. With none down, the online list is passed as it is.
    std::vector<ap_info_stu> silent;
    for (const auto& [mac, d] : devices_)
        if (!d.up) silent.push_back(SilentRecord(d));
    LinkMap map;
    if (silent.empty()) {
        map = BuildLinkMap(online);
    } else {
        silent.insert(silent.end(), online.begin(), online.end());
        map = BuildLinkMap(silent);
    }
    // Each device's link before the rebuild is kept so that only real changes are queued. linked
    // is reset here and set again only for stations the new map shows, so a link the map no longer
    // shows stays in link_ap with linked false.
    std::map<std::string, std::string> before;
    for (auto& [mac, d] : devices_) {
        before.emplace(mac, d.link_ap);
        d.linked = false;
    }
    const auto device = [this](const std::string& mac) -> AgentDevice* {
        const auto it = devices_.find(mac);
        return it == devices_.end() ? nullptr : &it->second;
    };
    // A device serving a network has no link of its own to lose; one that also links
    // elsewhere gets it back just below.
    for (const MapCell& cell : map.cells)
        if (AgentDevice* ap = cell.seen ? device(cell.ap.mac) : nullptr; ap != nullptr && ap->up)
            ap->link_ap.clear();
    // A station's link is the owning device's MAC when the cell's access point was seen, else the
    // cell's bridge MAC. A station MAC unknown to devices_ is ignored.
    for (const MapCell& cell : map.cells) {
        for (const MapLink& link : cell.stations) {
            AgentDevice* station = device(link.station.mac);
            if (station == nullptr) continue;
            station->link_ap = cell.seen ? cell.ap.mac : cell.bridge_mac;
            station->linked = true;
        }
    }
    for (auto& [mac, d] : devices_) {
        // before has an entry for every MAC in devices_, so operator[] here only finds and never
        // adds.
        const std::string& was = before[mac];
        if (d.link_ap == was) continue;
        changed.push_back(&d);
        // A cleared link is saved but not logged.
        if (!d.link_ap.empty())
            WRITE_LOG_INFO("agent: %s links to %s", mac.c_str(), d.link_ap.c_str());
    }
}

void CAgentState::Save(const std::vector<const AgentDevice*>& changed) {
    // With no connection (memory-only use) or nothing changed, no transaction is opened.
    if (!db_ || changed.empty()) return;
    CSqliteStatement put = db_->Prepare(
        "INSERT OR REPLACE INTO device (mac, ip, name, model, version, mode, ssid, channel,"
        " tx_power, uptime, reboots, last_seen, network, work_mode, link_ap)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // All rows go in one transaction; the first failing step ends the loop, and the batch is
    // rolled back.
    bool ok = put.IsValid() && db_->Execute("BEGIN");
    for (const AgentDevice* d : changed) {
        if (!ok) break;
        CStatementScope scope(put);
        put.BindText(1, d->mac);
        put.BindText(2, d->ip);
        put.BindText(3, d->name);
        put.BindText(4, d->model);
        put.BindText(5, d->version);
        put.BindText(6, d->mode);
        put.BindText(7, d->ssid);
        put.BindText(8, d->channel);
        put.BindInt(9, d->tx_power);
        put.BindInt(10, d->uptime);
        put.BindInt(11, static_cast<int64_t>(d->reboots));
        put.BindInt(12, d->last_seen);
        put.BindText(13, d->network);
        put.BindInt(14, d->work_mode);
        put.BindText(15, d->link_ap);
        ok = put.Run();
        // saved_seen_ advances only for rows that were written, so the 300-second rule counts from
        // the value actually stored.
        if (ok) saved_seen_[d->mac] = d->last_seen;
    }
    if (ok) ok = db_->Execute("COMMIT");
    if (!ok) {
        WRITE_LOG_ERROR("agent: cannot save the remembered devices: %s", db_->LastError().c_str());
        // Rolling back leaves the file at its previous state, while the map in memory keeps the
        // new values.
        db_->Execute("ROLLBACK");
    }
}

std::size_t CAgentState::Forget(int64_t now, int64_t max_age) {
    std::vector<std::string> gone;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (auto it = devices_.begin(); it != devices_.end();) {
            // A device goes only when it is down and strictly older than max_age. With max_age
            // 86400 and last_seen 1000, it is kept at now 87400 and dropped at 87401.
            if (!it->second.up && now - it->second.last_seen > max_age) {
                gone.push_back(it->first);
                links_key_.clear();  // a silent access point may have been an owner
                saved_seen_.erase(it->first);
                // erase returns the next iterator, so the loop stays valid while removing.
                it = devices_.erase(it);
            } else {
                ++it;
            }
        }
        // Deletes run one at a time without a transaction; a failed delete is logged and the rest
        // still run.
        if (db_ && !gone.empty()) {
            CSqliteStatement del = db_->Prepare("DELETE FROM device WHERE mac = ?");
            for (const auto& mac : gone) {
                CStatementScope scope(del);
                del.BindText(1, mac);
                if (!del.Run()) WRITE_LOG_ERROR("agent: %s", db_->LastError().c_str());
            }
        }
    }
    // The log lines are written after the lock is released.
    for (const auto& mac : gone) WRITE_LOG_INFO("agent: forgot %s", mac.c_str());
    return gone.size();
}

// Copies the devices out under the lock; std::map order keeps the list sorted by MAC text.
std::vector<AgentDevice> CAgentState::Devices() const {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<AgentDevice> list;
    list.reserve(devices_.size());
    for (const auto& [mac, d] : devices_) list.push_back(d);
    return list;
}

std::size_t CAgentState::Count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return devices_.size();
}

std::string AgentStateFolder(const std::string& chosen) {
    std::string folder = chosen;
    if (folder.empty()) {
        const char* systemd = std::getenv("STATE_DIRECTORY");
        // Only an absolute $STATE_DIRECTORY is used. When it lists several folders separated by
        // ':', the first is kept, so "/var/lib/a:/var/lib/b" gives "/var/lib/a".
        if (systemd != nullptr && systemd[0] == '/') {
            folder = systemd;
            folder = folder.substr(0, folder.find(':'));
        }
    }
    // The platform fallback may itself be empty, and an empty result gets no trailing slash.
    if (folder.empty()) folder = platform::WritableLogParent();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}
