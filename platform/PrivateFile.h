#pragma once
// Files that hold secrets (backups with keys) or lists of the network: written readable by the
// owner only (0600), never through a symbolic link, never half-written.

#include <string>

enum class PrivateFileResult { Written, Exists, Failed };

// Writes `content` to `path`. An existing file is left alone (Exists) unless `replace`; a
// replacement is written beside it and renamed over it, so readers see the old or the new
// file. `error` names the file and the reason on failure.
PrivateFileResult WritePrivateFile(const std::string& path, const std::string& content,
                                   bool replace, std::string& error);
