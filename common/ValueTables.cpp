/*
 * Turns device codes into display texts and back, and converts IP and MAC addresses between text,
 * bytes and 32-bit numbers. Each table pairs a code with an English text. The functions that take
 * a Translator pass that text through it as the lookup key. The model names are built once, on
 * first use, into one static array that the type-name, type-check and type-code functions all
 * read, and fixed code sets answer the Is...Type questions. Address parsing reads numbers as "%d"
 * and "%02x" would, stops at the first mismatch and leaves the rest zero.
 */
#include "common/ValueTables.h"

#include <algorithm>
#include <cstdio>

namespace {

struct CodeText {
    int code;
    const char* text;
};

// Linear search where the first matching entry wins; an unknown code gives an empty string, which
// Translate then returns without calling the translator.
std::string Lookup(std::span<const CodeText> table, int code) {
    for (const CodeText& e : table)
        if (e.code == code) return e.text;
    return {};
}

constexpr CodeText kStatus[] = {
    {kStatusOffline, "Outline"},
    {kStatusOnline, "Online"},
    {kStatusBridgeSuccess, "Bridge success"},
    {kStatusBridgeFail, "Bridge fail"},
    {kStatusRestarting, "Restarting"},
    {kStatusResetting, "Reseting"},
    {kStatusUpgradeWait, "Upgrade wait"},
    {kStatusUpgrading, "Upgrading"},
    {kStatusUpgradeSuccess, "Upgrade success"},
    {kStatusUpgradeFail, "Upgrade fail"},
};

constexpr CodeText kWorkMode[] = {
    {1, "AP"},   {2, "Station"}, {3, "Universal Repeater"}, {4, "Repeater"}, {5, "P2MP"},
    {6, "WISP"}, {7, "Router"},
};

constexpr CodeText kSecureMode[] = {
    {0, "Disable"},     {1, "WEP"}, {2, "WPA_PSK"}, {3, "WPA2_PSK"},
    {4, "WPAWPA2_PSK"}, {5, "WPA"}, {6, "WPA2"},
};

constexpr CodeText kSecureModeChoice[] = {
    {0, "None"}, {1, "WEP"},  {2, "WPA-PSK"}, {3, "WPA2-PSK"}, {4, "Mixed WPA/WPA2-PSK"},
    {5, "WPA"},  {6, "WPA2"},
};

constexpr CodeText kPskCipher[] = {{0, "AES"}, {1, "TKIP"}, {2, "TKIP&&AES"}};
constexpr CodeText kRadiusCipher[] = {{0, "AES"}, {1, "TKIP"}, {2, "AES/TKIP"}};
constexpr CodeText kWepAuth[] = {{0, "Open"}, {1, "Share"}};
constexpr CodeText kWepKeyType[] = {{0, "ASCII"}, {1, "Hex"}};

// Our own product names: the OB line covers the first generation's type codes 1 to 19, the OX
// line the second generation's 257 to 278.
struct Model {
    int code;
    std::string name;
};

// 41 slots hold 19 first-generation codes (1 to 19) and 22 second-generation codes (257 to 278),
// so the lambda fills every one. The first line's number is 100 + code (code 5 gives 105); the
// second's is code - 56 (code 257 gives 201).
const std::array<Model, 41>& Models() {
    static const std::array<Model, 41> models = [] {
        std::array<Model, 41> m{};
        std::size_t i = 0;
        for (int code = 1; code <= 19; ++code)
            m[i++] = {code, "Merrowin OB-" + std::to_string(100 + code)};
        for (int code = 257; code <= 278; ++code)
            m[i++] = {code, "Merrowin OX-" + std::to_string(code - 56)};
        return m;
    }();
    return models;
}

template <std::size_t N>
bool InSet(const int (&set)[N], int code) {
    // A plain linear scan, which is enough for sets of at most twenty codes.
    return std::find(std::begin(set), std::end(set), code) != std::end(set);
}

constexpr int kStrictName[] = {4, 17, 261, 276};
constexpr int kDfs[] = {14, 15, 18, 19, 272, 273, 274, 277, 278};
constexpr int kWideBand[] = {10, 11, 268, 269, 270};
constexpr int kReduced[] = {12, 13, 271};
constexpr int kNarrowBand[] = {6, 8, 9, 265, 266, 267};
constexpr int kTdma[] = {6,   8,   9,   10,  11,  14,  15,  18,  19,  265,
                         266, 267, 268, 269, 270, 272, 273, 274, 277, 278};

// Reads a "%d" the way the C library does: blanks, an optional sign, digits. Returns false when
// there are no digits. The value wraps in 32 bits; callers keep only the bits they need.
bool ReadDecimal(std::string_view& s, std::uint32_t& value) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    // Only one sign is taken, so "--5" has no digits after it and fails.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t first = i;
    std::uint32_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + std::uint32_t(s[i++] - '0');
    if (i == first) return false;
    // Negation is done in unsigned arithmetic, so "-1" yields 0xFFFFFFFF; a caller that keeps
    // eight bits gets 255.
    value = negative ? 0u - v : v;
    // Only what was read is consumed, so the caller sees the next character, for example the '.'
    // between address parts.
    s.remove_prefix(i);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Translate(const Translator& tr, const std::string& text) {
    // With no translator set, the English table text is shown as it is.
    if (text.empty() || !tr) return text;
    return tr(text);
}

std::string GetStatusText(int ap_status, const Translator& tr) {
    return Translate(tr, Lookup(kStatus, ap_status));
}

std::string GetWorkModeText(int work_mode, const Translator& tr) {
    return Translate(tr, Lookup(kWorkMode, work_mode));
}

std::string GetSecureModeText(int secure_mode, const Translator& tr) {
    return Translate(tr, Lookup(kSecureMode, secure_mode));
}

// These texts are returned untranslated.
std::string GetSecureModeChoiceText(int secure_mode) {
    return Lookup(kSecureModeChoice, secure_mode);
}
std::string GetPskCipherText(int wpapsk_auth_type) { return Lookup(kPskCipher, wpapsk_auth_type); }
std::string GetRadiusCipherText(int wpa_auth_type) { return Lookup(kRadiusCipher, wpa_auth_type); }
std::string GetWepAuthText(int wep_auth_type) { return Lookup(kWepAuth, wep_auth_type); }
std::string GetWepKeyTypeText(int wep_key_type) { return Lookup(kWepKeyType, wep_key_type); }

std::string GetChannelText(int channel, const Translator& tr) {
    // Channel 0 is shown as the translated "Auto"; any other channel is shown as its number.
    if (channel == 0) return Translate(tr, "Auto");
    return std::to_string(channel);
}

std::string GetTransparentText(int ap_type, int work_mode, int bridge_transparent,
                               const Translator& tr) {
    // Types 4 and 261, and work modes 4 to 7, give an untranslated "N/A" whatever the transparent
    // flag holds.
    if (ap_type == 4 || ap_type == 261 || (work_mode >= 4 && work_mode <= 7)) return "N/A";
    return Translate(tr, bridge_transparent != 0 ? "On2" : "Off2");
}

std::string GetTdmaText(int ap_type, int tdma_en, const Translator& tr) {
    if (!IsTdmaType(ap_type)) return "N/A";
    return Translate(tr, tdma_en != 0 ? "On2" : "Off2");
}

std::string GetUpTimeText(std::uint32_t seconds) {
    // For example, 90061 seconds gives d=1, h=1, m=1, s=1, shown as "1 1:1:1"; the fields are not
    // zero-padded.
    const unsigned d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60,
                   s = seconds % 60;
    char buf[48];
    if (d != 0)
        std::snprintf(buf, sizeof buf, "%u %u:%u:%u", d, h, m, s);
    else
        std::snprintf(buf, sizeof buf, "%u:%u:%u", h, m, s);
    return buf;
}

const std::string& GetApTypeText(int ap_type) {
    const auto& models = Models();
    for (const Model& m : models)
        if (m.code == ap_type) return m.name;
    // An unknown type shows the name for code 1. ApTypeFromText also falls back to 1, so an
    // unknown type round-trips to code 1.
    return models[0].name;
}

bool IsKnownApType(int ap_type) {
    const auto& models = Models();
    return std::any_of(models.begin(), models.end(),
                       [&](const Model& m) { return m.code == ap_type; });
}

int ApTypeFromText(std::string_view text) {
    for (const Model& m : Models())
        if (m.name == text) return m.code;
    return 1;
}

std::span<const int> GetApTypeCodes() {
    // The codes are copied in the order of Models(): 1 to 19, then 257 to 278.
    static const std::array<int, 41> codes = [] {
        std::array<int, 41> c{};
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = Models()[i].code;
        return c;
    }();
    return codes;
}

bool IsStrictNameType(int ap_type) { return InSet(kStrictName, ap_type); }
bool IsDfsType(int ap_type) { return InSet(kDfs, ap_type); }
// True for the wide-band set as well as every DFS type.
bool Is11acType(int ap_type) { return InSet(kWideBand, ap_type) || IsDfsType(ap_type); }
bool IsReducedType(int ap_type) { return InSet(kReduced, ap_type); }
bool IsNarrowBandType(int ap_type) { return InSet(kNarrowBand, ap_type); }
bool IsWideBandType(int ap_type) { return InSet(kWideBand, ap_type); }
bool IsTdmaType(int ap_type) { return InSet(kTdma, ap_type); }
// Types 13 and 271, plus every DFS type.
bool IsRegionListType(int ap_type) { return ap_type == 13 || ap_type == 271 || IsDfsType(ap_type); }

IpBytes IpTextToBytes(std::string_view text) {
    IpBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint32_t v;
        if (!ReadDecimal(text, v)) break;
        bytes[i] = static_cast<std::uint8_t>(v);
        if (i + 1 < bytes.size()) {
            if (text.empty() || text.front() != '.') break;
            text.remove_prefix(1);
        }
    }
    return bytes;
}

std::string IpBytesToText(std::span<const std::uint8_t, 4> b) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return buf;
}

std::uint32_t IpTextToNumber(std::string_view text) {
    std::uint32_t number = 0;
    int shift = 24;
    while (shift >= 0) {
        const std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        std::uint32_t v = 0;
        ReadDecimal(part, v);  // a part without digits counts 0
        number += v << shift;
        shift -= 8;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return number;
}

std::string IpNumberToText(std::uint32_t n) {
    // The inverse of IpTextToNumber: the most significant byte comes first in the text.
    const IpBytes b = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                       std::uint8_t(n)};
    return IpBytesToText(b);
}

namespace {

// Reads up to six colon-separated pairs of one or two hex digits from the start of `text`.
// Returns how many pairs were read; `used` is the number of characters they took.
int ReadMacPairs(std::string_view text, MacBytes& bytes, std::size_t& used) {
    // Reset first so that pairs which are never read stay zero in the result.
    bytes = {};
    std::size_t pos = 0;
    int pairs = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Like "%02x": at most two hex digits per pair.
        int v = 0, digits = 0;
        // At most two digits per pair, so "abc" reads 0xab and then stops, because 'c' is not ':'.
        while (digits < 2 && pos < text.size() && HexDigit(text[pos]) >= 0) {
            v = v * 16 + HexDigit(text[pos++]);
            ++digits;
        }
        if (digits == 0) break;
        bytes[i] = static_cast<std::uint8_t>(v);
        ++pairs;
        // used marks the end of the last complete pair, so a trailing colon is not counted:
        // "aa:bb:" gives 2 pairs with used = 5.
        used = pos;
        if (i + 1 < bytes.size()) {
            if (pos >= text.size() || text[pos] != ':') break;
            ++pos;
        }
    }
    return pairs;
}

}  // namespace

MacBytes MacTextToBytes(std::string_view text) {
    MacBytes bytes{};
    std::size_t used = 0;
    // Lenient: whatever pairs were read are kept, and the rest stay zero.
    ReadMacPairs(text, bytes, used);
    return bytes;
}

std::optional<MacBytes> ParseMacText(std::string_view text) {
    MacBytes bytes{};
    std::size_t used = 0;
    // Strict: six pairs and nothing after them. "aa:bb:cc:dd:ee:ff:" fails because used is 17
    // while the text is 18 characters long.
    if (ReadMacPairs(text, bytes, used) != 6 || used != text.size()) return std::nullopt;
    return bytes;
}

std::string MacBytesToText(std::span<const std::uint8_t, 6> b) {
    char buf[18];
    // Always lowercase with two digits per byte, so 18 bytes hold 17 characters plus the
    // terminator.
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    return buf;
}
