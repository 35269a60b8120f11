/*
 * Resolves a device reference typed on the command line against a list of device records, by MAC
 * form, dotted address or exact name. It also builds the candidates shown when a reference names
 * no device or several. Fixed-width record fields are read through Field, and each candidate is
 * described as lower-case MAC, address and quoted name.
 */
#include "actions/DeviceRef.h"

#include <algorithm>
#include <cctype>

#include "common/Validation.h"
#include "common/ValueTables.h"

namespace {

// Reads at most the smaller of the stored length and the array width, so a stored length larger
// than the field never reads past it, and stops early at a NUL.
std::string Field(const char* field, std::size_t width, std::size_t length) {
    const std::size_t n = std::min(length, width);
    return std::string(field, std::find(field, field + n, '\0'));
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Describe(const ap_info_stu& r) {
    return Lower(Field(r.mac, sizeof r.mac, sizeof r.mac)) + " " + IpBytesToText(r.ip) + " \"" +
           Field(r.ap_name, sizeof r.ap_name, r.ap_name_len) + "\"";
}

}  // namespace

std::string NormalisedMac(std::string_view text) {
    if (text.size() != 17) return {};
    const char sep = text[2];
    if (sep != ':' && sep != '-') return {};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Positions 2, 5, 8, 11 and 14 must all hold the first separator, so "aa:bb-cc:dd:ee:ff"
        // with mixed separators is refused.
        if (i % 3 == 2) {
            if (c != sep) return {};
            out.push_back(':');
        } else {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

DeviceRefMatch MatchDeviceRef(std::string_view text, const std::vector<ap_info_stu>& devices) {
    DeviceRefMatch m;
    const std::string mac = NormalisedMac(text);
    IpBytes ip{};
    // A MAC form is returned without looking in the device list, so it names that MAC even when no
    // listed device has it.
    if (!mac.empty()) {
        m.kind = DeviceRefMatch::Kind::Mac;
        m.macs.push_back(mac);
        return m;
    }
    const bool by_ip = ParseIpText(text, ip);
    m.kind = by_ip ? DeviceRefMatch::Kind::Ip : DeviceRefMatch::Kind::Name;
    for (const auto& r : devices) {
        const bool match = by_ip ? IpBytesToText(r.ip) == text
                                 : Field(r.ap_name, sizeof r.ap_name, r.ap_name_len) == text;
        if (match) {
            m.macs.push_back(Lower(Field(r.mac, sizeof r.mac, sizeof r.mac)));
            m.candidates.push_back(Describe(r));
        }
    }
    // One match needs no candidates; several matches keep one description each, in list order.
    if (m.macs.size() == 1) m.candidates.clear();
    if (m.macs.empty() && !by_ip && !text.empty()) {
        const std::string wanted = Lower(text);
        for (const auto& r : devices)
            if (Lower(Field(r.ap_name, sizeof r.ap_name, r.ap_name_len)).find(wanted) !=
                std::string::npos)
                m.candidates.push_back(Describe(r));
    }
    return m;
}
