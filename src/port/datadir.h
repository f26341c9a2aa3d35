// Platform layer: where the node keeps its data by default.
//
// Linux and other POSIX systems: $HOME/.lumora. macOS: $HOME/Library/
// Application Support/Lumora. HOME unset or empty counts as "/".
#ifndef LUMORA_PORT_DATADIR_H
#define LUMORA_PORT_DATADIR_H

#include <filesystem>

// The default base data directory. The directory itself is not created; on
// macOS "Library/Application Support" under the home directory is created
// (one level) when missing, and a failure to create it throws
// std::filesystem::filesystem_error.
std::filesystem::path PortDefaultDataDir();

#endif
