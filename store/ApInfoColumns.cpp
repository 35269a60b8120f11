/*
 * Drives schema creation, the upsert, change detection with partial update, and reading rows back
 * into records from one table of column descriptors for ap_info. Each Column gives its SQL type, a
 * conversion kind and the byte offsets of its field in ap_info_stu, and the record is handled as
 * raw bytes with little-endian integers. The order of kApColumns is the order of MakeApRow's
 * values, ApUpsertSql's placeholders, ApRowColumns and the indexes of ChangedColumns, so these
 * stay aligned only while that array keeps one order. Columns with readBack false are left out of
 * ApReadColumns and ReadApRow, which shifts select positions. ap_other_info has a fixed schema and
 * is read by fixed column positions.
 */
#include "store/ApInfoColumns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "common/DeviceText.h"
#include "common/TextCodec.h"
#include "store/CSqliteDatabase.h"

namespace store {
namespace {

// Chooses how a column converts between record bytes and its SQL value, both in MakeApRow and in
// ReadColumn.
enum class Kind : uint8_t {
    MacText,   // the record's zero-terminated MAC text
    U8,        // 8-bit integer field
    U16,       // 16-bit little-endian field
    U32,       // 32-bit little-endian field
    Status,    // ap_status: the status the operation writes; read back into the 32-bit field
    Ip,        // four address bytes <-> dotted text
    Mac6,      // six bytes <-> MAC text
    Text,      // bytes and length byte <-> text
    IpNumber,  // ip_num, the address as a number for numeric sorting; never read back
    Display,   // display text of codes; never read back
};

// Selects which text DisplayText computes for a DISPLAY column; None is the default for every
// other column and yields empty text.
enum class Display : uint8_t {
    None,
    ApType,
    Status,
    WorkMode,
    UpTime,
    SecureMode,
    Transparent,
    Tdma
};

// One ap_info column: offset, width and lenOffset are byte positions and sizes inside ap_info_stu;
// width and lenOffset matter only for Kind::Text, display only for Kind::Display.
struct Column {
    const char* name;
    const char* sqlType;
    Kind kind;
    uint16_t offset = 0;     // field offset in ap_info_stu
    uint8_t width = 0;       // width of a text field
    uint16_t lenOffset = 0;  // offset of a text field's length byte
    bool readBack = true;    // copied into records read from the store
    Display display = Display::None;
};

// SQLite does not enforce the char(n) lengths, so the byte widths of the record fields, applied in
// FieldText and PutFieldText, are what bound stored text.
constexpr const char* kInt = "integer";
constexpr const char* kMacType = "char(18) collate nocase";
constexpr const char* kIpType = "char(16) collate nocase";
constexpr const char* kNameType = "char(33) collate nocase";
constexpr const char* kKeyType = "char(65) collate nocase";

// #f makes the column name the field's own name, so renaming a record field also renames its
// column and changes the schema.
#define U8(f) \
    Column { #f, kInt, Kind::U8, offsetof(ap_info_stu, f) }
#define U16(f) \
    Column { #f, kInt, Kind::U16, offsetof(ap_info_stu, f) }
#define U32(f) \
    Column { #f, kInt, Kind::U32, offsetof(ap_info_stu, f) }
#define IP(f) \
    Column { #f, kIpType, Kind::Ip, offsetof(ap_info_stu, f) }
// The text width is the size of the field's array and the length byte is located through the named
// length field, so both follow the record's layout.
#define TEXT(f, type, lenField)                                                 \
    Column {                                                                    \
#f, type, Kind::Text, offsetof(ap_info_stu, f), sizeof(ap_info_stu::f), \
            offsetof(ap_info_stu, lenField)                                     \
    }
// Display columns have no record bytes (offset 0 is never read for them) and are never read back.
#define DISPLAY(name, d) \
    Column { name, kNameType, Kind::Display, 0, 0, 0, false, d }

// Every column of ap_info but ID, in the order of the original schema statements.
const std::array kApColumns = {
    // create table
    Column{"mac", kMacType, Kind::MacText, offsetof(ap_info_stu, mac)},
    U16(ap_type),
    DISPLAY("ap_type_str", Display::ApType),
    Column{"ap_status", kInt, Kind::Status, offsetof(ap_info_stu, ap_status)},
    DISPLAY("ap_status_str", Display::Status),
    U8(work_mode),
    DISPLAY("work_mode_str", Display::WorkMode),
    U8(mode_btn_status),
    U32(up_time),
    DISPLAY("up_time_str", Display::UpTime),
    U8(ip_mode),
    Column{"ip_num", "double", Kind::IpNumber, offsetof(ap_info_stu, ip), 0, 0, false},
    IP(ip),
    IP(ip_mask),
    IP(ip_gateway),
    IP(ip_dns1),
    IP(ip_dns2),
    TEXT(ap_name, kNameType, ap_name_len),
    TEXT(version, kNameType, version_len),
    // scheduled reboot
    U8(restart_en),
    U8(restart_type),
    U16(restart_time),
    // radio
    U8(rf_count),
    U8(rf_en),
    U8(rf_type),
    U8(country_code),
    U8(network_mode),
    U8(bandwidth),
    U8(channel),
    U8(expand_channel),
    U8(tx_power),
    U8(tx_power_min),
    U8(tx_power_max),
    // wireless network and security
    U8(ssid_count),
    U8(ssid_rf_type),
    U8(ssid_id),
    U8(ssid_hide),
    Column{"ssid_mac", kMacType, Kind::Mac6, offsetof(ap_info_stu, ssid_mac)},
    TEXT(ssid, kNameType, ssid_len),
    U8(secure_mode),
    DISPLAY("secure_mode_str", Display::SecureMode),
    U8(wpapsk_auth_type),
    TEXT(wpapsk_key_value, kKeyType, wpapsk_key_value_len),
    U32(wpapsk_key_time),
    U8(wep_auth_type),
    U8(wep_key_index),
    TEXT(wep_key_value0, kKeyType, wep_key_value0_len),
    U8(wep_key_type0),
    TEXT(wep_key_value1, kKeyType, wep_key_value1_len),
    U8(wep_key_type1),
    TEXT(wep_key_value2, kKeyType, wep_key_value2_len),
    U8(wep_key_type2),
    TEXT(wep_key_value3, kKeyType, wep_key_value3_len),
    U8(wep_key_type3),
    U8(wpa_auth_type),
    IP(wpa_radius_ip),
    U16(wpa_radius_port),
    TEXT(wpa_key, kKeyType, wpa_key_len),
    U32(wpa_key_time),
    // the current wireless link: written, never read back into a record
    Column{"bridge_work_mode", kInt, Kind::U8, offsetof(ap_info_stu, bridge_work_mode), 0, 0,
           false},
    Column{"bridge_mac", kMacType, Kind::Mac6, offsetof(ap_info_stu, bridge_mac), 0, 0, false},
    Column{"bridge_channel", kInt, Kind::U8, offsetof(ap_info_stu, bridge_channel), 0, 0, false},
    Column{"bridge_ssid", kNameType, Kind::Text, offsetof(ap_info_stu, bridge_ssid),
           sizeof(ap_info_stu::bridge_ssid), offsetof(ap_info_stu, bridge_ssid_len), false},
    // VLAN
    U8(vlan_en),
    U16(vlan_id),
    U16(vlan_id_wlan),
    U16(vlan_id_lan),
    // switch
    U8(bridge_transparent),
    DISPLAY("bridge_transparent_str", Display::Transparent),
    U8(tdmaEn),
    DISPLAY("tdmaEn_str", Display::Tdma),
    U16(vlan_pvid),
    U16(vlan_id_lan3),
    U16(vlan_id_lan4),
    U8(wl_dfs),
};

#undef U8
#undef U16
#undef U32
#undef IP
#undef TEXT
#undef DISPLAY

// Sort keys of the device lists, 0..13.
constexpr std::array<const char*, 14> kApSortColumns = {
    "mac",     "ip_num",      "ap_name",  "ap_type", "work_mode",          "ssid",
    "channel", "secure_mode", "tx_power", "version", "bridge_transparent", "tdmaEn",
    "up_time", "ap_status"};

// Sort keys of the site-survey list, 0..4.
constexpr std::array<const char*, 5> kOtherSortColumns = {"mac", "ssid", "channel", "secure_mode",
                                                          "signal"};

// Read-back columns of ap_other_info, in the order ReadOtherRow takes them.
constexpr const char* kOtherReadColumns = "mac,ssid,signal,channel,secure_mode,exchannel,bandwidth";

// Raw byte views of the record, so each column can reach its field by offset alone.
const uint8_t* Bytes(const ap_info_stu& info) { return reinterpret_cast<const uint8_t*>(&info); }
uint8_t* Bytes(ap_info_stu& info) { return reinterpret_cast<uint8_t*>(&info); }

// status is passed apart from the record because the Status column writes the caller's status
// rather than info.ap_status.
std::string DisplayText(Display d, const ap_info_stu& info, int status, const Translator& tr) {
    switch (d) {
        case Display::ApType:
            return GetApTypeText(info.ap_type);
        case Display::Status:
            return GetStatusText(status, tr);
        case Display::WorkMode:
            return GetWorkModeText(info.work_mode, tr);
        case Display::UpTime:
            return GetUpTimeText(info.up_time);
        case Display::SecureMode:
            return GetSecureModeText(info.secure_mode, tr);
        case Display::Transparent:
            return GetTransparentText(info.ap_type, info.work_mode, info.bridge_transparent, tr);
        case Display::Tdma:
            return GetTdmaText(info.ap_type, info.tdmaEn, tr);
        case Display::None:
            break;
    }
    return {};
}

// The columns written but never read back into a record: the device's wireless link.
bool IsLinkColumn(const Column& c) {
    // A column that is not read back and holds neither the ip_num number nor a display text; in
    // the table that leaves the four bridge_ columns, and any further non-readBack column of
    // another kind would join them.
    return !c.readBack && c.kind != Kind::IpNumber && c.kind != Kind::Display;
}

// Builders for bind values; the unused numeric slots stay zero.
RowValue IntValue(int64_t v) { return RowValue{RowValue::Type::Int, v, 0, {}}; }
RowValue TextValue(std::string s) { return RowValue{RowValue::Type::Text, 0, 0, std::move(s)}; }

// The names of the columns `keep` takes, in the table's order, separated by commas.
template <class Keep>
std::string ColumnNames(Keep keep) {
    // Commas go only between names, so an empty selection gives an empty string.
    std::string s;
    for (const Column& c : kApColumns) {
        if (!keep(c)) continue;
        if (!s.empty()) s += ',';
        s += c.name;
    }
    return s;
}

}  // namespace

// ID comes first, followed by every kApColumns entry in array order with its SQL type.
std::vector<std::string> SchemaStatements() {
    std::string ap = "create table ap_info(ID integer primary key";
    for (const Column& c : kApColumns) {
        ap += ',';
        ap += c.name;
        ap += ' ';
        ap += c.sqlType;
    }
    ap += ')';
    return {
        ap,
        "create table ap_other_info(ID integer primary key,packet_count integer,"
        "packet_id integer,icount integer,mac char(18) collate nocase,"
        "ssid char(33) collate nocase,signal integer,channel integer,secure_mode integer,"
        "exchannel integer,bandwidth integer)",
        // One row per MAC is the rule of both tables; the indexes also make every by-MAC
        // lookup and upsert independent of the number of devices.
        "create unique index ap_info_mac on ap_info(mac)",
        "create unique index ap_other_info_mac on ap_other_info(mac)",
        // The lists open sorted by address: their pages come straight from this index, and it
        // covers the device and online counts of an unfiltered list.
        "create index ap_info_ip_num on ap_info(ip_num,mac,ap_status)",
    };
}

// For example, key 2 gives "create index if not exists ap_info_by_ap_name on
// ap_info(ap_name,mac)"; an out-of-range key gets nullptr from ApSortColumn and so an empty
// string.
std::string ApSortIndexSql(int sortKey) {
    const char* column = ApSortColumn(sortKey);
    // The schema's own indexes serve the MAC and the address.
    if (!column || std::strcmp(column, "mac") == 0 || std::strcmp(column, "ip_num") == 0) return {};
    return std::string("create index if not exists ap_info_by_") + column + " on ap_info(" +
           column + ",mac)";
}

// Built on first call from the readBack columns and kept in a function-local static, which C++
// initializes once.
const std::string& ApReadColumns() {
    static const std::string list = ColumnNames([](const Column& c) { return c.readBack; });
    return list;
}

const std::string& ApLinkColumns() {
    static const std::string list = ColumnNames(IsLinkColumn);
    return list;
}

// Equals the number of names in ApReadColumns, which is the position of the first link column when
// ApLinkColumns is appended to that list in one select.
int ApReadColumnCount() {
    static const int n = static_cast<int>(
        std::count_if(kApColumns.begin(), kApColumns.end(), [](const Column& c) { return c.readBack; }));
    return n;
}

const std::string& OtherReadColumns() {
    static const std::string list = kOtherReadColumns;
    return list;
}

// Placeholders are numbered ?1 onward in column order, so BindRow with firstIndex 1 fills them
// from MakeApRow's row; mac is the conflict target and stays out of the update list, giving e.g.
// "insert into ap_info(mac,ap_type,...) values(?1,?2,...) on conflict(mac) do update set
// ap_type=excluded.ap_type,...".
const std::string& ApUpsertSql() {
    static const std::string sql = [] {
        std::string names, values, updates;
        int index = 1;
        for (const Column& c : kApColumns) {
            if (index > 1) {
                names += ',';
                values += ',';
            }
            names += c.name;
            values += '?' + std::to_string(index++);
            if (std::strcmp(c.name, "mac") == 0) continue;
            if (!updates.empty()) updates += ',';
            updates += std::string(c.name) + "=excluded." + c.name;
        }
        return "insert into ap_info(" + names + ") values(" + values +
               ") on conflict(mac) do update set " + updates;
    }();
    return sql;
}

// Keys outside 0..13 give nullptr, which callers such as ApSortIndexSql treat as no column.
const char* ApSortColumn(int sortKey) {
    if (sortKey < 0 || sortKey >= static_cast<int>(kApSortColumns.size())) return nullptr;
    return kApSortColumns[sortKey];
}

const char* OtherSortColumn(int sortKey) {
    if (sortKey < 0 || sortKey >= static_cast<int>(kOtherSortColumns.size())) return nullptr;
    return kOtherSortColumns[sortKey];
}

// Produces exactly one value per kApColumns entry, in array order, including the non-read-back
// columns.
std::vector<RowValue> MakeApRow(const ap_info_stu& info, int status, const Translator& tr) {
    std::vector<RowValue> row;
    row.reserve(kApColumns.size());
    const uint8_t* base = Bytes(info);
    for (const Column& c : kApColumns) {
        const uint8_t* p = base + c.offset;
        switch (c.kind) {
            case Kind::MacText:
                // strnlen is bounded by the array size, so the MAC text stops at the field's end
                // even without a terminator.
                row.push_back(
                    TextValue(std::string(info.mac, strnlen(info.mac, sizeof(info.mac)))));
                break;
            case Kind::U8:
                row.push_back(IntValue(*p));
                break;
            case Kind::U16:
                // Multi-byte fields are read as little-endian bytes at their offsets.
                row.push_back(IntValue(ReadLe16(p)));
                break;
            case Kind::U32:
                row.push_back(IntValue(ReadLe32(p)));
                break;
            case Kind::Status:
                // The caller's status, not the record's ap_status field.
                row.push_back(IntValue(status));
                break;
            case Kind::Ip:
                row.push_back(TextValue(IpBytesToText(std::span<const uint8_t, 4>(p, 4))));
                break;
            case Kind::Mac6:
                row.push_back(TextValue(MacBytesToText(std::span<const uint8_t, 6>(p, 6))));
                break;
            case Kind::Text:
                // The length byte at lenOffset limits how many field bytes become text.
                row.push_back(TextValue(
                    FieldText(reinterpret_cast<const char*>(p), c.width, base[c.lenOffset])));
                break;
            case Kind::IpNumber: {
                const std::string ip = IpBytesToText(std::span<const uint8_t, 4>(p, 4));
                RowValue v;
                v.type = RowValue::Type::Real;
                v.d = static_cast<double>(IpTextToNumber(ip));
                row.push_back(std::move(v));
                break;
            }
            case Kind::Display:
                row.push_back(TextValue(DisplayText(c.display, info, status, tr)));
                break;
        }
    }
    return row;
}

namespace {

// Picks the bind call from the value's type tag; only the matching slot of the RowValue is used.
void BindValue(CSqliteStatement& stmt, int index, const RowValue& v) {
    switch (v.type) {
        case RowValue::Type::Int:
            stmt.BindInt(index, v.i);
            break;
        case RowValue::Type::Real:
            stmt.BindDouble(index, v.d);
            break;
        case RowValue::Type::Text:
            stmt.BindText(index, v.s);
            break;
    }
}

}  // namespace

// Binds the values to consecutive parameters starting at firstIndex; the default 1 matches
// ApUpsertSql's ?1 for mac.
void BindRow(CSqliteStatement& stmt, const std::vector<RowValue>& row, int firstIndex) {
    int index = firstIndex;
    for (const RowValue& v : row) BindValue(stmt, index++, v);
}

// Names every column, read back or not, so column i of the select, row[i] and kApColumns[i] all
// describe the same column in ChangedColumns.
const std::string& ApRowColumns() {
    static const std::string list = ColumnNames([](const Column&) { return true; });
    return list;
}

// A stored value of another type (a NULL, for instance) counts as changed, and doubles compare
// exactly; the mac entry always stays false. Column positions assume the row was selected with
// ApRowColumns from column 0.
std::vector<bool> ChangedColumns(const CSqliteStatement& stored, const std::vector<RowValue>& row) {
    std::vector<bool> changed(row.size(), false);
    for (size_t i = 0; i < row.size() && i < kApColumns.size(); ++i) {
        if (std::strcmp(kApColumns[i].name, "mac") == 0) continue;
        const int col = static_cast<int>(i);
        const RowValue& v = row[i];
        switch (v.type) {
            case RowValue::Type::Int:
                changed[i] = stored.ColumnType(col) != CSqliteStatement::Type::Int ||
                             stored.ColumnInt(col) != v.i;
                break;
            case RowValue::Type::Real:
                changed[i] = stored.ColumnType(col) != CSqliteStatement::Type::Real ||
                             stored.ColumnDouble(col) != v.d;
                break;
            case RowValue::Type::Text:
                changed[i] = stored.ColumnType(col) != CSqliteStatement::Type::Text ||
                             stored.ColumnText(col) != v.s;
                break;
        }
    }
    return changed;
}

// ?1 is kept for mac and changed columns are numbered from ?2 in array order; with ap_type and
// channel changed this gives "update ap_info set ap_type=?2,channel=?3 where mac=?1".
std::string ApUpdateSql(const std::vector<bool>& changed) {
    std::string sql = "update ap_info set ";
    int index = 2;
    for (size_t i = 0; i < changed.size() && i < kApColumns.size(); ++i) {
        if (!changed[i]) continue;
        if (index > 2) sql += ',';
        sql += kApColumns[i].name;
        sql += "=?" + std::to_string(index++);
    }
    return sql + " where mac=?1";
}

void BindChanged(CSqliteStatement& stmt, const std::vector<RowValue>& row,
                 const std::vector<bool>& changed) {
    // mac is the first column, so row.front() holds its text for ?1.
    stmt.BindText(1, row.front().s);
    int index = 2;
    for (size_t i = 0; i < row.size() && i < changed.size(); ++i) {
        // Walks the columns in the same order as ApUpdateSql, so each changed value lands on the
        // number that statement gave it.
        if (changed[i]) BindValue(stmt, index++, row[i]);
    }
}

namespace {

// One selected column into its record field.
void ReadColumn(const CSqliteStatement& stmt, int col, const Column& c, uint8_t* base) {
    // Display and IpNumber columns have offset 0, but the switch never touches p for them.
    uint8_t* p = base + c.offset;
    switch (c.kind) {
        case Kind::MacText: {
            char* mac = reinterpret_cast<char*>(p);
            const std::string_view text = Trim(stmt.ColumnText(col));
            // One byte is kept for the terminator, so the stored MAC is always zero-terminated
            // even when the column text is longer.
            const size_t n = std::min(text.size(), sizeof(ap_info_stu::mac) - 1);
            if (n) std::memcpy(mac, text.data(), n);
            mac[n] = '\0';
            break;
        }
        case Kind::U8:
            *p = static_cast<uint8_t>(stmt.ColumnInt(col));
            break;
        case Kind::U16:
            WriteLe16(p, static_cast<uint16_t>(stmt.ColumnInt(col)));
            break;
        case Kind::U32:
        // ap_status is read back into the record's 32-bit field, even though it was written from
        // the caller's status.
        case Kind::Status:
            WriteLe32(p, static_cast<uint32_t>(stmt.ColumnInt(col)));
            break;
        case Kind::Ip: {
            // The parse skips blanks around the numbers itself.
            const IpBytes ip = IpTextToBytes(stmt.ColumnText(col));
            std::memcpy(p, ip.data(), ip.size());
            break;
        }
        case Kind::Mac6: {
            const MacBytes mac = MacTextToBytes(Trim(stmt.ColumnText(col)));
            std::memcpy(p, mac.data(), mac.size());
            break;
        }
        case Kind::Text:
            // Only the first n bytes of the field are written and no terminator is added, so the
            // rest stays as it was; hence the zeroed record the reader expects.
            base[c.lenOffset] =
                PutFieldText(stmt.ColumnText(col), reinterpret_cast<char*>(p), c.width);
            break;
        // These columns are derived on write and have no field to fill.
        case Kind::IpNumber:
        case Kind::Display:
            break;
    }
}

}  // namespace

void ReadApRow(const CSqliteStatement& stmt, ap_info_stu& info) {
    // The read-back columns are gathered once, so select column k is the k-th readBack column,
    // matching ApReadColumns from column 0.
    static const std::vector<const Column*> read = [] {
        std::vector<const Column*> columns;
        for (const Column& c : kApColumns)
            if (c.readBack) columns.push_back(&c);
        return columns;
    }();
    uint8_t* base = Bytes(info);
    for (size_t col = 0; col < read.size(); ++col)
        ReadColumn(stmt, static_cast<int>(col), *read[col], base);
}

// A select of ApReadColumns() followed by ApLinkColumns() would pass ApReadColumnCount() as first;
// the columns are then taken in the same order IsLinkColumn picks them for ApLinkColumns.
void ReadApLinkColumns(const CSqliteStatement& stmt, int first, ap_info_stu& info) {
    int col = first;
    for (const Column& c : kApColumns)
        if (IsLinkColumn(c)) ReadColumn(stmt, col++, c, Bytes(info));
}

// Column positions 0 to 6 follow the order of kOtherReadColumns; integers are cut to their low 8
// bits.
void ReadOtherRow(const CSqliteStatement& stmt, config_otherwl_basic& entry) {
    const MacBytes mac = MacTextToBytes(Trim(stmt.ColumnText(0)));
    std::memcpy(entry.mac, mac.data(), mac.size());
    entry.ssid_len = PutFieldText(stmt.ColumnText(1), entry.ssid, sizeof(entry.ssid));
    entry.signal = static_cast<uint8_t>(stmt.ColumnInt(2));
    entry.channel = static_cast<uint8_t>(stmt.ColumnInt(3));
    entry.secure_mode = static_cast<uint8_t>(stmt.ColumnInt(4));
    entry.exchannel = static_cast<uint8_t>(stmt.ColumnInt(5));
    entry.bandwidth = static_cast<uint8_t>(stmt.ColumnInt(6));
}

// The length is clamped to the width first: a length byte of 40 on a 33-byte field takes 33 bytes.
std::string FieldText(const char* field, size_t width, uint8_t length) {
    const std::string_view raw(field, std::min<size_t>(length, width));
    // Bytes that are no UTF-8 never reach the database; a character split by the cut is dropped.
    return CutLocalText(DeviceTextToLocal(raw), width);
}

// Utf8CutPoint gives at most width bytes of the trimmed text, ending on a character boundary; no
// terminator is written, and the count is returned as the length byte.
uint8_t PutFieldText(std::string_view text, char* field, size_t width) {
    const std::string_view t = Trim(text);
    const size_t n = Utf8CutPoint(t, width);
    if (n) std::memcpy(field, t.data(), n);
    return static_cast<uint8_t>(n);
}

// Each %, _ and backslash gets a backslash in front and the whole is wrapped in %, so "50%_off"
// becomes "%50\%\_off%"; the query must name backslash as the LIKE escape for this to match
// literally.
std::string LikeSubstringPattern(std::string_view search) {
    std::string pattern = "%";
    for (const char ch : search) {
        if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
        pattern += ch;
    }
    pattern += '%';
    return pattern;
}

}  // namespace store
