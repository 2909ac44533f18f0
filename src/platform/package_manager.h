#pragma once

#include "platform/process.h"

#include <string>
#include <vector>

namespace quorvalent {

// Runs the Windows package manager (winget) with `args`. Where winget does not
// exist, a stand-in takes the same arguments and answers the way winget does.
ProgramOutcome run_winget(const std::vector<std::string>& args);

}  // namespace quorvalent
