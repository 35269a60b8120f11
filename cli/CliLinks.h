#pragma once
// `merrowin-cli links`: searches, then shows the wireless links of the segment (the link map
// the window's Device map page draws) as a table, JSON or a Graphviz graph.
//
// JSON and DOT carry English texts whatever the locale; the table follows the chosen language.
// Device names and SSIDs are data: escaped for JSON and DOT, control characters replaced in
// the table.

#include <ostream>
#include <string>

#include "actions/LinkMap.h"
#include "cli/CliBackend.h"
#include "cli/CliOptions.h"

std::string FormatLinksTable(const LinkMap& map);
std::string FormatLinksJson(const LinkMap& map);
std::string FormatLinksDot(const LinkMap& map);

// A DOT double-quoted string: quotes and backslashes escaped, control characters and
// ill-formed UTF-8 replaced, so a device's name can neither end the string nor break the graph.
std::string DotString(std::string_view text);

// The whole command over a started engine; the exit code.
int RunLinks(const CliOptions& options, CCliHost& host, CCliBackend& backend, std::ostream& out,
             std::ostream& err);
