#pragma once

#include "lib/commands/records.h"

#include <chrono>

namespace quorvalent {

// How long to wait after winget installed Git or Node.js before looking again.
inline constexpr std::chrono::milliseconds settle_after_install{1500};

// Makes sure Git and Node.js are there, clones the agent's repository into its
// folder (or updates the clone already there) and runs npm install in it.
InstallResult install_external_agent(const InstallExternalAgentPayload& payload);

}  // namespace quorvalent
