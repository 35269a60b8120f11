/*
 * Renders fleet diff entries for output. The table gives one line per device (MAC, IP or "-",
 * name, translated state), then an indented line per changed field. The JSON form is an array
 * holding one object per line, with English state names.
 */
#include "cli/CliFleet.h"

#include "cli/CliOutput.h"
#include "cli/DeviceView.h"

namespace {

// A change with both values empty is shown without values, in both formats.
bool KeyOnly(const FieldChange& c) { return c.from.empty() && c.to.empty(); }

}  // namespace

std::string FormatFleetDiffTable(const std::vector<FleetDiffEntry>& entries) {
    std::string out;
    for (const FleetDiffEntry& e : entries) {
        // Names and values pass through TerminalText; the state name is translated through
        // CliMessage.
        out += e.mac + "  " + (e.ip.empty() ? "-" : e.ip) + "  " + TerminalText(e.name) + "  " +
               CliMessage(DiffStateName(e.state)) + "\n";
        for (const FieldChange& c : e.changes)
            out += "    " + c.field + ": " +
                   (KeyOnly(c) ? CliMessage("changed")
                               : TerminalText(c.from) + " -> " + TerminalText(c.to)) +
                   "\n";
    }
    return out;
}

std::string FormatFleetDiffJson(const std::vector<FleetDiffEntry>& entries) {
    // An empty list prints "[]" on one line rather than an empty bracketed block.
    if (entries.empty()) return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FleetDiffEntry& e = entries[i];
        CliJson j;
        j["mac"] = e.mac;
        // A device without an address gets JSON null rather than an empty string.
        j["ip"] = e.ip.empty() ? CliJson(nullptr) : CliJson(e.ip);
        j["name"] = e.name;
        j["state"] = DiffStateName(e.state);
        CliJson changes = CliJson::array();
        for (const FieldChange& c : e.changes) {
            if (KeyOnly(c))
                changes.push_back({{"field", c.field}, {"changed", true}});
            else
                changes.push_back({{"field", c.field}, {"backup", c.from}, {"now", c.to}});
        }
        j["changes"] = std::move(changes);
        // Every entry but the last ends with a comma, so two entries give "[", "  {...},", "
        // {...}", "]" as one valid array.
        out += "  " + JsonLine(j) + (i + 1 < entries.size() ? ",\n" : "\n");
    }
    return out + "]\n";
}
