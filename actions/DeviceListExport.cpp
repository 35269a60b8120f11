#include "actions/DeviceListExport.h"

#include <cstdio>
#include <span>

#include "app/Language.h"
#include "common/TextCodec.h"

namespace {

// A text field of a record: its length byte, at most the field, and no further than a zero.
std::string FieldText(const char* field, std::size_t width, uint8_t length) {
    std::size_t n = length < width ? length : width;
    std::size_t used = 0;
    while (used < n && field[used] != '\0') ++used;
    return std::string(field, used);
}

const std::vector<std::string_view> kKeys = {"name",
                                             "type",
                                             "ip",
                                             "mac",
                                             "mode",
                                             "ssid",
                                             "channel",
                                             "security",
                                             "power",
                                             "version",
                                             "transparent_bridge",
                                             "tdma",
                                             "uptime",
                                             "status",
                                             "pending"};

}  // namespace

const std::vector<std::string_view>& DeviceRowKeys() { return kKeys; }

std::vector<const std::string*> DeviceRowTexts(const DeviceRow& r) {
    return {&r.name,
            &r.type,
            &r.ip,
            &r.mac,
            &r.mode,
            &r.ssid,
            &r.channel,
            &r.security,
            &r.power,
            &r.version,
            &r.transparent_bridge,
            &r.tdma,
            &r.uptime,
            &r.status};
}

DeviceRow MakeDeviceRow(const ap_info_stu& r, const Translator& tr) {
    DeviceRow row;
    const int type = r.ap_type;
    row.pending = r.ap_status == kStatusPending;
    row.type = GetApTypeText(type);
    row.type_code = type;
    row.status_code = r.ap_status;
    row.ip = IpBytesToText(std::span<const uint8_t, 4>(r.ip));
    row.mac = FieldText(r.mac, sizeof r.mac, sizeof r.mac);
    row.version = FieldText(r.version, sizeof r.version, r.version_len);
    if (row.pending) {
        row.status = Translate(tr, "Pending");
        row.has_power = false;
        // A pending record carries only what the discovery answer told; without an SSID the
        // rest of the short report is absent.
        if (r.ssid_len == 0) {
            row.has_report = false;
            return row;
        }
    } else {
        row.status = GetStatusText(r.ap_status, tr);
        row.security = GetSecureModeText(r.secure_mode, tr);
        row.security_code = r.secure_mode;
        row.power = std::to_string(r.tx_power);
        row.power_dbm = r.tx_power;
    }
    row.name = FieldText(r.ap_name, sizeof r.ap_name, r.ap_name_len);
    row.mode = GetWorkModeText(r.work_mode, tr);
    row.ssid = FieldText(r.ssid, sizeof r.ssid, r.ssid_len);
    row.channel = GetChannelText(r.channel, tr);
    row.transparent_bridge = GetTransparentText(type, r.work_mode, r.bridge_transparent, tr);
    row.tdma = GetTdmaText(type, r.tdmaEn, tr);
    row.uptime = GetUpTimeText(r.up_time);
    row.mode_code = r.work_mode;
    row.channel_code = r.channel;
    row.uptime_seconds = r.up_time;
    if (row.transparent_bridge != "N/A" && row.transparent_bridge != Translate(tr, "N/A")) {
        row.transparent_code = r.bridge_transparent;
    }
    if (IsTdmaType(type)) row.tdma_code = r.tdmaEn;
    return row;
}

ExportJson DeviceRowJson(const DeviceRow& r) {
    const ExportJson null = nullptr;
    ExportJson j;
    j["name"] = r.name;
    j["type"] = r.type;
    j["type_code"] = r.type_code;
    j["ip"] = r.ip;
    j["mac"] = r.mac;
    j["mode"] = r.has_report ? ExportJson(r.mode) : null;
    j["mode_code"] = r.has_report ? ExportJson(r.mode_code) : null;
    j["ssid"] = r.ssid;
    j["channel"] = r.has_report ? ExportJson(r.channel_code) : null;
    j["channel_text"] = r.has_report ? ExportJson(r.channel) : null;
    j["security"] = r.has_power ? ExportJson(r.security) : null;
    j["security_code"] = r.has_power ? ExportJson(r.security_code) : null;
    j["power"] = r.has_power ? ExportJson(r.power_dbm) : null;
    j["version"] = r.version;
    j["transparent_bridge"] = r.has_report ? ExportJson(r.transparent_bridge) : null;
    j["transparent_bridge_code"] =
        r.has_report && r.transparent_code >= 0 ? ExportJson(r.transparent_code) : null;
    j["tdma"] = r.has_report ? ExportJson(r.tdma) : null;
    j["tdma_code"] = r.has_report && r.tdma_code >= 0 ? ExportJson(r.tdma_code) : null;
    j["uptime"] = r.has_report ? ExportJson(r.uptime) : null;
    j["uptime_seconds"] = r.has_report ? ExportJson(r.uptime_seconds) : null;
    j["status"] = r.status;
    j["status_code"] = r.status_code;
    j["pending"] = r.pending;
    return j;
}

std::string JsonLine(const ExportJson& value) {
    const std::string dumped = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The dump leaves C1 controls (U+0080 to U+009F, UTF-8 C2 80 to C2 9F) as they are; a
    // terminal would obey them.
    std::string out;
    out.reserve(dumped.size());
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto c = static_cast<unsigned char>(dumped[i]);
        const auto next = i + 1 < dumped.size() ? static_cast<unsigned char>(dumped[i + 1]) : 0;
        if (c == 0xC2 && next >= 0x80 && next < 0xA0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(next));
            out += buf;
            ++i;
        } else {
            out += dumped[i];
        }
    }
    return out;
}

std::string TerminalText(std::string_view text) {
    std::string out;
    for (const char32_t cp : Utf8ToUtf32(text)) {
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
            out += '?';
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

std::string CsvField(std::string_view raw) {
    // Device texts reach the terminal of whoever looks at the file: no control of any kind, and
    // ill-formed UTF-8 as U+FFFD, as in the table.
    const std::string text = TerminalText(raw);
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = formula ? "\"'" : "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
    }
    return out + "\r\n";
}

std::string FormatDeviceJson(const std::vector<DeviceRow>& rows) {
    if (rows.empty()) return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += "  " + JsonLine(DeviceRowJson(rows[i])) + (i + 1 < rows.size() ? ",\n" : "\n");
    }
    out += "]\n";
    return out;
}

std::string FormatDeviceCsv(const std::vector<DeviceRow>& rows) {
    std::string out = CsvLine(std::vector<std::string>(kKeys.begin(), kKeys.end()));
    for (const auto& row : rows) {
        std::vector<std::string> fields;
        for (const std::string* c : DeviceRowTexts(row)) fields.push_back(*c);
        fields.push_back(row.pending ? "yes" : "no");
        out += CsvLine(fields);
    }
    return out;
}

std::string ExportDeviceList(const std::vector<ap_info_stu>& records, DeviceListFormat format) {
    std::vector<DeviceRow> rows;
    rows.reserve(records.size());
    for (const ap_info_stu& r : records) rows.push_back(MakeDeviceRow(r, EnglishTranslator()));
    return format == DeviceListFormat::Json ? FormatDeviceJson(rows) : FormatDeviceCsv(rows);
}
