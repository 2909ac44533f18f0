#pragma once

#include "shell/embedded_files.h"

#include <span>

namespace quorvalent {

// The built front end, generated into the executable at build time.
EmbeddedTable embedded_files();
std::span<const ScriptHash> embedded_script_hashes();

}  // namespace quorvalent
