#pragma once

#include "lib/commands/records.h"

namespace quorvalent {

// Installs Node.js, Python or Git with winget; a given package id replaces the
// component's default.
InstallResult install_runtime_component(const InstallRuntimePayload& payload);

}  // namespace quorvalent
